#!/usr/bin/env bash
# wine-run.sh PREFIX ARCH PROGRAM [ARGUMENTS...]
#
# Runs a Windows program under wine in the prefix PREFIX (made on first use,
# ARCH win32 or win64), so that a build's tests never make or change a prefix
# in the home directory. CMake's emulator for cross-built tests.
set -euo pipefail
prefix=$1 arch=$2
shift 2
export WINEPREFIX=$prefix WINEARCH=$arch WINEDEBUG=-all
# No window, no menu entries, no mono or gecko offer while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
if [ ! -f "$prefix/.swapster-ready" ]; then
    mkdir -p "$(dirname "$prefix")"
    # Tests start in parallel: one makes the prefix, the others wait for it.
    exec 9>"$prefix.lock"
    flock 9
    if [ ! -f "$prefix/.swapster-ready" ]; then
        rm -rf "$prefix"
        # Without a display: making the prefix opens no window.
        DISPLAY= wineboot -i >/dev/null 2>&1
        wineserver -w
        touch "$prefix/.swapster-ready"
    fi
    flock -u 9
    exec 9>&-
fi
# The fonts of wine's own (fonts-wine, such as MS Sans Serif), where they are
# installed, go into the prefix's Fonts folder, where Windows keeps them:
# this wine does not look for them in its data directory.
fonts=$prefix/drive_c/windows/Fonts
for font in /usr/share/wine/fonts/*.fon /usr/share/wine/fonts/*.ttf; do
    [ -e "$font" ] && [ ! -e "$fonts/${font##*/}" ] && { ln -s "$font" "$fonts/" 2>/dev/null || true; }
done
exec wine "$@"
