#!/usr/bin/env bash
# Makes the installer and the zip of the build in BUILD_DIR with cpack (and
# the installer of the other architecture's build OTHER_BUILD_DIR, when
# given), checks the zip's files and the programs' version records (read
# with WINDRES), then, in a fresh wine prefix PREFIX of ARCH (made by
# WINE-RUN, tools/wine-run.sh), with a system PATH longer than an NSIS
# string holds:
# - installs silently where the user chose, without the PATH choice, runs
#   the installed swapster-batch.exe, and uninstalls, leaving nothing;
# - installs silently with /PATH, then the other architecture's installer
#   with /PATH: in a 64-bit prefix that gives two programs, two shortcuts
#   that start the window in the user's Documents folder, two entries in the
#   list of programs and both folders on PATH; in a 32-bit prefix the 64-bit
#   installer refuses and changes nothing;
# - uninstalls this architecture's, which leaves the other's as it was, then
#   the other's, which leaves the PATH exactly as it was;
# - and the user's undo records: /S keeps them, /REMOVEUNDORECORDS removes
#   them (where XDG_STATE_HOME moves them too), never through a link in
#   them, nor taking the read-only mark off a file that has another name.
# Usage: installer-under-wine.sh WINE-RUN PREFIX ARCH BUILD_DIR VERSION WINDRES [OTHER_BUILD_DIR]
set -euo pipefail
wine_run=$1 prefix=$2 arch=$3 build=$4 version=$5 windres=$6 other_build=${7:-}
license=$(dirname "$0")/../../LICENSE
work=$(mktemp -d)
# One wine server from the first program to the last (tools/wine-server.sh).
wine_server() { bash "$(dirname "$wine_run")/wine-server.sh" "$1" "$prefix" "$arch"; }
cleanup() {
    wine_server stop || true
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# The prefix's Documents folder is a link to the home directory: one of the
# test's own, never the user's.
export HOME=$work/home
mkdir -p "$HOME"
in_wine() { bash "$wine_run" "$prefix" "$arch" "$@"; }
# The Windows name of a host path, through wine's drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

if [ "$arch" = win64 ]; then
    own_bits=64 other_bits=32 other_arch=win32 other_dir="Program Files (x86)/Swapster"
else
    own_bits=32 other_bits=64 other_arch=win64 other_dir="Program Files/Swapster"
fi
own_dir="Program Files/Swapster"
own_name="Swapster ($own_bits-bit)" other_name="Swapster ($other_bits-bit)"
menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"

cpack -G "NSIS;ZIP" --config "$build/CPackConfig.cmake" -B "$work/pkg" >/dev/null
installer=$work/pkg/Swapster-$version-$arch.exe
zip=$work/pkg/Swapster-$version-$arch.zip
[ -f "$installer" ] || { fail "cpack made no $(basename "$installer"): $(ls "$work/pkg")"; exit 1; }
other_installer=
if [ -n "$other_build" ]; then
    cpack -G NSIS --config "$other_build/CPackConfig.cmake" -B "$work/other" >/dev/null
    other_installer=$work/other/Swapster-$version-$other_arch.exe
    [ -f "$other_installer" ] || fail "cpack made no $(basename "$other_installer") from $other_build"
fi

# The zip: the programs, the licence, and the driver's manual as Notepad
# reads it, its examples quoted as cmd takes them.
[ -f "$zip" ] || fail "cpack made no $(basename "$zip")"
unzip -q "$zip" -d "$work/zip"
files=$work/zip/Swapster-$version-$arch
for file in bin/swapster.exe bin/swapster-batch.exe LICENSE.txt swapster-batch.txt; do
    [ -f "$files/$file" ] || fail "the zip lacks $file"
done
cmp -s "$license" "$files/LICENSE.txt" || fail "LICENSE.txt is not the project's LICENSE"
manual=$files/swapster-batch.txt
[ "$(grep -c $'\r$' "$manual")" -eq "$(wc -l <"$manual")" ] || fail "the manual has lines without CR LF"
grep -q 'swapster-batch -b site "\*\.htm" http: https:' "$manual" || fail "the manual lacks the example in double quotes"
! grep -q "'\*\.htm'" "$manual" || fail "the manual quotes as a Unix shell does"
! grep -q $'\b' "$manual" || fail "the manual has overstriking"
# The driver's version record is the window's, but for its own names.
version_record() { "$windres" -i "$1" -O rc | sed -n '/VERSIONINFO/,/^END/p' | grep -v -E '"(InternalName|OriginalFilename)"'; }
window_record=$(version_record "$files/bin/swapster.exe")
[ -n "$window_record" ] && [ "$(version_record "$files/bin/swapster-batch.exe")" = "$window_record" ] ||
    fail "swapster-batch.exe's version record differs from swapster.exe's: $(version_record "$files/bin/swapster-batch.exe")"
"$windres" -i "$files/bin/swapster-batch.exe" -O rc | grep -q 'VALUE "OriginalFilename", "swapster-batch.exe"' ||
    fail "swapster-batch.exe's version record names another file"

# What the prefix holds once the installers' programs have ended (an
# uninstaller runs on from a copy of itself), for the checks below.
settle() { wine_server settle; }
# The names of the entries of Swapster in the list of programs, one a line,
# in both views of the registry (wine's reg is a 32-bit program), as the
# server holds them.
entries() {
    settle
    local view
    for view in /reg:32 /reg:64; do
        in_wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s "$view" 2>/dev/null || true
    done | tr -d '\r' |
        awk '/^HKEY/ { key = /\\Uninstall\\Swapster win/ } key && /^ +DisplayName +REG_SZ/ { sub(/^ +DisplayName +REG_SZ +/, ""); print }' |
        sort -u
}
shortcuts() { find "$menu" -name 'Swapster*.lnk' -printf '%f\n' 2>/dev/null | sort; }
environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
system_path() { in_wine reg query "$environment" /v PATH | tr -d '\r' | sed -n 's/^ *PATH *REG_[A-Z_]* *//p'; }
# Where the window that shortcut $1 starts opens, $2 the folder expected:
# wine runs a process in the host directory of its Windows current directory.
starts_in() {
    local link=$1
    # Wine moves into other folders for a moment as the program starts (its
    # fonts' folder): the folder is read until it is the one expected, for
    # 30 s at most, and the last one read is told.
    SWAPSTER_LINK=$link SWAPSTER_EXPECTED=$2 WINE_RUN=$wine_run PREFIX=$prefix ARCH=$arch \
        bash "$(dirname "$0")/../support/on-xvfb.sh" bash -c '
        bash "$WINE_RUN" "$PREFIX" "$ARCH" start "$SWAPSTER_LINK" >/dev/null 2>&1
        for _ in $(seq 1200); do
            for pid in $(pgrep -f "swapster\.exe"); do
                if tr "\0" "\n" </proc/$pid/environ 2>/dev/null | grep -qxF "WINEPREFIX=$PREFIX"; then
                    for _ in $(seq 300); do
                        where=$(readlink "/proc/$pid/cwd")
                        [ "$where" = "$SWAPSTER_EXPECTED" ] && break
                        sleep 0.1
                    done
                    echo "$where"
                    kill "$pid"
                    exit 0
                fi
            done
            sleep 0.1
        done'
    settle
}

# Runs the uninstaller $1 with its window, on a display of its own, as a
# user who presses Enter at each step: on its confirmation page, at its
# question (whose caption is the uninstaller's), and on Close once it has
# done. Fails where the question is not asked. The server kept up has its
# desktop on no display: one of the uninstaller's own has it on this one,
# and the kept one comes back after.
uninstall_pressing_enter() {
    local failed=0
    wine_server stop
    # The caption as a pattern: its parentheses, and a space NSIS may end it with.
    UNINSTALLER=$1 CAPTION="${own_name//[()]/.} Uninstall ?" WINE_RUN=$wine_run PREFIX=$prefix ARCH=$arch \
        HELPERS=$(dirname "$0")/../support/x-window.sh bash "$(dirname "$0")/../support/on-xvfb.sh" bash -c '
        fail() {
            echo "$*"
            WINEPREFIX=$PREFIX wineserver -k 2>/dev/null
            exit 1
        }
        source "$HELPERS"
        start_window_manager || fail "openbox did not start"
        bash "$WINE_RUN" "$PREFIX" "$ARCH" "$UNINSTALLER" >/dev/null 2>&1 &
        main=$(windows_named "$CAPTION" 1 120) || fail "no window captioned $CAPTION"
        focused "$main" || fail "the uninstaller did not take the keyboard"
        xdotool key Return
        shown_named "$CAPTION" 2 120 || fail "the uninstaller asked nothing"
        box=$(windows_named "$CAPTION" 2 | grep -vx "$main")
        focused "$box" || fail "the question did not take the keyboard"
        xdotool key Return
        shown_named "$CAPTION" 1 || fail "Enter did not answer the question"
        # Close is the default button once the uninstaller has done.
        for _ in $(seq 600); do
            [ "$(count_named "$CAPTION")" -eq 0 ] && { WINEPREFIX=$PREFIX wineserver -w; exit 0; }
            xdotool key --window "$main" Return 2>/dev/null || true
            sleep 0.1
        done
        fail "the uninstaller did not close"' || failed=$?
    WINEPREFIX=$prefix wineserver -w
    wine_server start
    return "$failed"
}

# A fresh prefix, so that nothing of an earlier run is found installed.
wine_server stop || true
WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
rm -rf "$prefix"
wine_server start
original_path=$(system_path)

# Installed where the user chose (/D=, the last argument, which NSIS takes
# only without quotes: wine quotes an argument with a space), not on PATH.
target='C:\Swapster-test'
installed="$prefix/drive_c/Swapster-test"
in_wine "$installer" /S "/D=$target" || fail "the installer failed: $?"
settle
for file in bin/swapster.exe bin/swapster-batch.exe Uninstall.exe LICENSE.txt swapster-batch.txt; do
    [ -f "$installed/$file" ] || fail "the installation lacks $file"
done
[ "$(shortcuts)" = "$own_name.lnk" ] || fail "the Start Menu holds: $(shortcuts)"
[ "$(entries)" = "$own_name" ] || fail "the list of programs holds: $(entries)"
[ "$(system_path)" = "$original_path" ] || fail "an install without /PATH changed PATH"

# A run of the installed driver keeps its undo record where the user's are.
store="$prefix/drive_c/users/$(whoami)/AppData/Local/Swapster/undo"
mkdir -p "$work/site"
printf 'old text\r\n' >"$work/site/page.htm"
in_wine "$target\\bin\\swapster-batch.exe" "$(windows_path "$work/site")" '*.htm' old new >"$work/out" 2>&1 ||
    fail "swapster-batch.exe failed: $(cat "$work/out")"
records() { find "$1" -mindepth 2 -maxdepth 2 -name record -type f 2>/dev/null | wc -l; }
[ "$(records "$store")" -eq 1 ] || fail "the run kept no undo record in $store"

# The uninstaller runs from a copy of itself, which the wait sees to its end.
# Silent, it keeps the user's undo records.
in_wine "$target\\Uninstall.exe" /S || fail "the uninstaller failed: $?"
settle
[ ! -e "$installed" ] || fail "the uninstaller left $(ls -R "$installed")"
[ -z "$(shortcuts)" ] || fail "the uninstaller left the Start Menu entry $(shortcuts)"
[ -z "$(entries)" ] || fail "the uninstaller left the entry $(entries)"
[ "$(records "$store")" -eq 1 ] || fail "the silent uninstaller removed the undo records"

# Asked, the uninstaller keeps them by default.
in_wine "$installer" /S "/D=$target" || fail "the installer failed: $?"
settle
answer=$(uninstall_pressing_enter "$target\\Uninstall.exe") || fail "the uninstaller with its window: $answer"
settle
[ ! -e "$installed" ] || fail "the uninstaller with its window left $(ls -R "$installed")"
[ "$(records "$store")" -eq 1 ] || fail "Enter at the uninstaller's question removed the undo records"

# The same with /PATH: the installed driver is found on PATH and does a run
# as the window would; uninstalled, PATH is as it was. (With a PATH of more
# than 1024 characters wine cuts it short in the programs' environment.)
in_wine "$installer" /S /PATH "/D=$target" || fail "the installer with /PATH failed: $?"
[ "$(system_path)" = "$original_path;$target\\bin" ] || fail "/PATH made PATH $(system_path)"
settle
mkdir -p "$work/site"
printf 'old text\r\n' >"$work/site/page.htm"
printf 'old text\r\n' >"$work/site/note.txt"
status=0
in_wine cmd /c swapster-batch "$(windows_path "$work/site")" '*.htm' old new --backup >"$work/out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "swapster-batch.exe exited with $status: $(cat "$work/out")"
[ "$(cat "$work/site/page.htm")" = "$(printf 'new text\r\n')" ] || fail "page.htm holds $(cat -A "$work/site/page.htm")"
[ "$(cat "$work/site/page.htm.BAK" 2>/dev/null)" = "$(printf 'old text\r\n')" ] || fail "no backup of page.htm"
[ "$(cat "$work/site/note.txt")" = "$(printf 'old text\r\n')" ] || fail "note.txt, outside the mask, changed"

[ "$(records "$store")" -eq 2 ] || fail "the second run kept no undo record in $store"

# /REMOVEUNDORECORDS removes them, but never through a link in them to a
# folder outside, and a read-only file that has another name outside keeps
# its mark and that name; one of the store's own goes. (Wine shows a link
# to a file as the file, and removes the file through it: Windows marks such
# a link as one, which the uninstaller leaves.)
mkdir -p "$work/outside"
echo "the user's" >"$work/outside/keep.txt"
echo "read-only" >"$work/outside/readonly.txt"
chmod 444 "$work/outside/readonly.txt"
ln -s "$work/outside" "$store/link"
mkdir "$store/planted"
ln -s "$work/outside" "$store/planted/link"
ln "$work/outside/readonly.txt" "$store/planted/other-name"
echo kept >"$store/planted/own"
chmod 444 "$store/planted/own"
in_wine "$target\\Uninstall.exe" /S /REMOVEUNDORECORDS || fail "the uninstaller with /REMOVEUNDORECORDS failed: $?"
settle
[ ! -e "$installed" ] || fail "the uninstaller left $(ls -R "$installed")"
[ "$(system_path)" = "$original_path" ] || fail "the uninstaller left PATH as $(system_path)"
[ "$(records "$store")" -eq 0 ] || fail "/REMOVEUNDORECORDS left records: $(ls "$store")"
[ "$(ls "$store" | tr '\n' ' ')" = "link planted " ] || fail "the store holds: $(ls "$store")"
[ "$(ls "$store/planted" | tr '\n' ' ')" = "link other-name " ] || fail "planted holds: $(ls "$store/planted")"
[ "$(cat "$work/outside/keep.txt" 2>/dev/null)" = "the user's" ] || fail "the uninstaller followed a link out of the store"
[ "$(stat -c %a "$work/outside/readonly.txt" 2>/dev/null)" = 444 ] ||
    fail "readonly.txt lost its mark: $(stat -c %a "$work/outside/readonly.txt" 2>&1)"

# From here on a system PATH of some 2000 characters, more than an NSIS
# string holds, which the installers must keep whole.
long_path=$original_path
for i in $(seq -w 1 80); do long_path+=";C:\\Tools\\Some Tool $i\\bin"; done
in_wine reg add "$environment" /v PATH /t REG_EXPAND_SZ /d "$long_path" /f >/dev/null
[ "$(system_path)" = "$long_path" ] || fail "the test could not set a long PATH"

# This architecture's, then the other's, both with /PATH, where they go by default.
own_bin="C:\\${own_dir//\//\\}\\bin"
other_bin="C:\\${other_dir//\//\\}\\bin"
in_wine "$installer" /S /PATH || fail "the installer with /PATH failed: $?"
[ "$(system_path)" = "$long_path;$own_bin" ] || fail "/PATH made PATH $(system_path)"
if [ -n "$other_installer" ]; then
    status=0
    in_wine "$other_installer" /S /PATH || status=$?
    settle
    if [ "$arch" = win64 ]; then
        [ "$status" -eq 0 ] || fail "the 32-bit installer failed beside the 64-bit program: $status"
        [ "$(entries)" = "$(printf '%s\n' "$other_name" "$own_name" | sort)" ] ||
            fail "the list of programs holds: $(entries)"
        [ "$(shortcuts)" = "$(printf '%s\n' "$other_name.lnk" "$own_name.lnk" | sort)" ] ||
            fail "the Start Menu holds: $(shortcuts)"
        [ "$(system_path)" = "$long_path;$own_bin;$other_bin" ] || fail "PATH is $(system_path)"
        for dir in "$own_dir" "$other_dir"; do
            [ -f "$prefix/drive_c/$dir/bin/swapster.exe" ] || fail "no program in $dir"
        done
    else
        # A 64-bit program cannot run on a 32-bit Windows: its installer says
        # so and leaves the 32-bit one as it was.
        [ "$status" -ne 0 ] || fail "the 64-bit installer went on in a 32-bit Windows"
        [ "$(entries)" = "$own_name" ] || fail "the list of programs holds: $(entries)"
        [ "$(shortcuts)" = "$own_name.lnk" ] || fail "the Start Menu holds: $(shortcuts)"
        [ "$(system_path)" = "$long_path;$own_bin" ] || fail "PATH is $(system_path)"
    fi
fi
# Each shortcut starts the window in the user's Documents folder.
documents=$(realpath "$prefix/drive_c/users/$(whoami)/Documents")
mapfile -t links < <(shortcuts)
for link in "${links[@]}"; do
    where=$(starts_in "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\$link" "$documents")
    [ "$where" = "$documents" ] || fail "$link starts the window in '$where', not in Documents ($documents)"
done

# Each uninstaller removes its own program and leaves the other's; where
# XDG_STATE_HOME moves the records, the switch removes them there, and the
# folder they are in once it is empty.
mkdir -p "$work/state/swapster/undo/r0000000001"
echo record >"$work/state/swapster/undo/r0000000001/record"
XDG_STATE_HOME=$(windows_path "$work/state") in_wine "C:\\${own_dir//\//\\}\\Uninstall.exe" /S /REMOVEUNDORECORDS ||
    fail "the uninstaller failed: $?"
settle
[ -z "$(ls "$work/state")" ] || fail "the uninstaller left $(ls -R "$work/state")"
[ "$(ls "$store" | tr '\n' ' ')" = "link planted " ] || fail "the records moved, those left were removed: $(ls "$store")"
[ ! -e "$prefix/drive_c/$own_dir/bin" ] || fail "the uninstaller left $own_dir/bin"
if [ "$arch" = win64 ] && [ -n "$other_installer" ]; then
    [ "$(entries)" = "$other_name" ] || fail "after one uninstaller the list of programs holds: $(entries)"
    [ "$(shortcuts)" = "$other_name.lnk" ] || fail "after one uninstaller the Start Menu holds: $(shortcuts)"
    [ "$(system_path)" = "$long_path;$other_bin" ] || fail "after one uninstaller PATH is $(system_path)"
    [ -f "$prefix/drive_c/$other_dir/bin/swapster.exe" ] || fail "one uninstaller removed the other's program"
    in_wine "C:\\${other_dir//\//\\}\\Uninstall.exe" /S || fail "the other uninstaller failed: $?"
    settle
fi
[ -z "$(entries)" ] || fail "the uninstallers left the entries $(entries)"
[ -z "$(shortcuts)" ] || fail "the uninstallers left $(shortcuts)"
[ "$(system_path)" = "$long_path" ] || fail "the uninstallers left PATH as $(system_path)"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "the installers install side by side, the installed driver runs, each uninstaller removes its own"
