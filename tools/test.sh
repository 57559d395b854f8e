#!/usr/bin/env bash
# Builds Swapster (installing what it needs) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
bash tools/deps.sh "${test_packages[@]}"
cmake -S . -B build
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)"
# The engine, text, file and batch driver tests again under AddressSanitizer
# and UndefinedBehaviorSanitizer, which stop a test at the first report; built
# without Qt, which also shows that those parts need none.
cmake -S . -B build-asan -DSWAPSTER_SANITIZE=ON -DSWAPSTER_GUI=OFF -DSWAPSTER_BENCH=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON
cmake --build build-asan -j "$(nproc)"
# Not the runs under a limit on address space: the sanitizers' shadow memory
# alone is beyond any such limit (those ran in build/).
ctest --test-dir build-asan --output-on-failure -j "$(nproc)" -E '^OutOfMemory\.'
# The fuzz targets, each for a bounded time.
bash tools/fuzz.sh 45
# The Windows builds, tested under wine.
bash tools/windows.sh
