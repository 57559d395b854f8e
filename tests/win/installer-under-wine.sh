#!/usr/bin/env bash
# Makes the installer and the zip of the build in BUILD_DIR with cpack, checks
# the zip's files, installs silently into the wine prefix PREFIX of ARCH (made
# by WINE-RUN, tools/wine-run.sh, on first use), runs the installed
# swapster-batch.exe over a directory, checks the Start Menu entry, then
# uninstalls silently and checks that nothing is left.
# Usage: installer-under-wine.sh WINE-RUN PREFIX ARCH BUILD_DIR VERSION
set -euo pipefail
wine_run=$1 prefix=$2 arch=$3 build=$4 version=$5
work=$(mktemp -d)
cleanup() {
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
in_wine() { bash "$wine_run" "$prefix" "$arch" "$@"; }
# The Windows name of a host path, through wine's drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

cpack -G "NSIS;ZIP" --config "$build/CPackConfig.cmake" -B "$work/pkg" >/dev/null
installer=$work/pkg/Swapster-$version-$arch.exe
zip=$work/pkg/Swapster-$version-$arch.zip
[ -f "$installer" ] || { fail "cpack made no $(basename "$installer"): $(ls "$work/pkg")"; exit 1; }
[ -f "$zip" ] || fail "cpack made no $(basename "$zip")"
for program in swapster.exe swapster-batch.exe; do
    unzip -l "$zip" "Swapster-$version-$arch/bin/$program" >/dev/null || fail "the zip lacks bin/$program"
done

# A fresh prefix, so that nothing of an earlier run is found installed.
WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
rm -rf "$prefix"
# Installed where the user chose (/D=, the last argument, which NSIS takes
# only without quotes: wine quotes an argument with a space).
target='C:\Swapster-test'
installed="$prefix/drive_c/Swapster-test"
in_wine "$installer" /S "/D=$target" || fail "the installer failed: $?"
WINEPREFIX=$prefix wineserver -w
for file in bin/swapster.exe bin/swapster-batch.exe Uninstall.exe; do
    [ -f "$installed/$file" ] || fail "the installation lacks $file"
done
shortcuts=$(find "$prefix/drive_c" -path '*Start Menu*' -name 'Swapster.lnk' 2>/dev/null)
[ -n "$shortcuts" ] || fail "no Start Menu entry Swapster"

# The installed driver does a run as the window would.
mkdir -p "$work/site"
printf 'old text\r\n' >"$work/site/page.htm"
printf 'old text\r\n' >"$work/site/note.txt"
status=0
in_wine "$target\\bin\\swapster-batch.exe" "$(windows_path "$work/site")" '*.htm' old new --backup >"$work/out" 2>&1 ||
    status=$?
[ "$status" -eq 0 ] || fail "swapster-batch.exe exited with $status: $(cat "$work/out")"
[ "$(cat "$work/site/page.htm")" = "$(printf 'new text\r\n')" ] || fail "page.htm holds $(cat -A "$work/site/page.htm")"
[ "$(cat "$work/site/page.htm.BAK" 2>/dev/null)" = "$(printf 'old text\r\n')" ] || fail "no backup of page.htm"
[ "$(cat "$work/site/note.txt")" = "$(printf 'old text\r\n')" ] || fail "note.txt, outside the mask, changed"

# The uninstaller runs from a copy of itself, which the wait sees to its end.
in_wine "$target\\Uninstall.exe" /S || fail "the uninstaller failed: $?"
WINEPREFIX=$prefix wineserver -w
[ ! -e "$installed/bin" ] || fail "the uninstaller left $(ls -R "$installed")"
[ -z "$(find "$prefix/drive_c" -path '*Start Menu*' -name 'Swapster.lnk' 2>/dev/null)" ] ||
    fail "the uninstaller left the Start Menu entry"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "the installer installs, the installed driver runs, the uninstaller removes it"
