#!/usr/bin/env bash
# Builds Swapster (the Win32 window, the engine, the file layer and
# swapster-batch) for 32-bit and 64-bit Windows with Debian's mingw-w64
# compilers (installing what that needs) in build-win32/ and build-win64/,
# runs their tests under wine, each build in wine prefixes of its own inside
# it, and makes the installer and the zip of each:
# build-win32/Swapster-VERSION-win32.exe and .zip, build-win64/...-win64.*
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    echo "Adding the i386 architecture, for wine32"
    "${as_root[@]}" dpkg --add-architecture i386
fi
bash tools/deps.sh "${windows_packages[@]}"
# JOBS bounds the parallel builds and tests on a shared machine.
jobs=${JOBS:-$(nproc)}
# Both are built before either is tested: each one's installer test installs
# the other architecture's installer beside its own.
for bits in 32 64; do
    toolchain=$([ "$bits" -eq 32 ] && echo mingw-i686 || echo mingw-x86_64)
    other=$PWD/build-win$((96 - bits))
    cmake -S . -B "build-win$bits" -DCMAKE_TOOLCHAIN_FILE="cmake/$toolchain.cmake" -DSWAPSTER_GUI=OFF \
        -DSWAPSTER_BENCH=OFF -DSWAPSTER_OTHER_WINDOWS_BUILD="$other"
done
# The build lists each test program's tests by running it under wine, several
# at once: in the prefix's server kept up for the whole build and its tests
# (the tests' own fixture finds it up and ends it after the last test).
servers() {
    for bits in 32 64; do
        bash tools/wine-server.sh "$1" "$PWD/build-win$bits/wine-prefix" "win$bits" || return 1
    done
}
trap 'servers stop >/dev/null 2>&1 || true' EXIT
servers start
for bits in 32 64; do
    cmake --build "build-win$bits" -j "$jobs"
done
for bits in 32 64; do
    ctest --test-dir "build-win$bits" --output-on-failure -j "$jobs"
    (cd "build-win$bits" && cpack -G "NSIS;ZIP")
done
