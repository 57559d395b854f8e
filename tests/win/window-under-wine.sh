#!/usr/bin/env bash
# The Win32 program under wine on a real X server (Xvfb) with a window
# manager (openbox), driven through xdotool as a user's keyboard would drive
# it, after the window's drawn controls are checked in a process of their
# own by the GoogleTest program TESTS. Usage: window-under-wine.sh WINE-RUN
# PREFIX ARCH PROGRAM TESTS, where WINE-RUN (tools/wine-run.sh) makes the wine
# prefix PREFIX of ARCH on first use; its server is kept up from the first
# program to the last (tools/wine-server.sh). Exits 77 (skipped) when the
# tools are missing. Without a window manager wine does not hand the keyboard
# to its boxes, so there is no run without one.
set -euo pipefail
wine_run=$1 prefix=$2 arch=$3
program=$(realpath "$4")
tests=$(realpath "$5")
for tool in wine Xvfb xdotool xprop xwininfo openbox import; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
wine_server=$(dirname "$wine_run")/wine-server.sh
if [ -z "${SWAPSTER_ON_XVFB:-}" ]; then
    exec env SWAPSTER_ON_XVFB=1 bash "$(dirname "$0")/../support/on-xvfb.sh" bash "$0" "$@"
fi
export WINEPREFIX=$prefix WINEARCH=$arch WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# The prefix is made without a display, as the other tests make theirs.
bash "$wine_server" start "$prefix" "$arch"

work=$(mktemp -d)
# The runs' undo records go to a folder of the test's own, not to the prefix's.
export XDG_STATE_HOME="Z:${work//\//\\}\\state"
pid=
wm=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    bash "$wine_server" stop "$prefix" "$arch" || true
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

source "$(dirname "$0")/../support/x-window.sh"
start() {
    (cd "$1" && exec wine "$program") >/dev/null 2>&1 &
    pid=$!
    main=$(windows_named Swapster 1 120) || { fail "no main window"; return 1; }
    xdotool mousemove 0 0
    focused "$main" || { fail "the main window never had the keyboard"; return 1; }
}
# Waits up to $3 s for a record under the store $1 written since the file $2
# was, and whose last line is "end", the line a run writes once all its
# files are in place.
recorded() {
    local record
    for _ in $(seq $(($3 * 10))); do
        for record in "$1"/*/record; do
            [ "$record" -nt "$2" ] && [ "$(tail -n 1 "$record")" = end ] && return 0
        done
        sleep 0.1
    done
    return 1
}
# Waits up to 60 s for the program to end, and checks that it ended with 0.
ended() {
    for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
        fail "$1 did not end the program"
        kill "$pid"
    else
        wait "$pid" || fail "$1: exit code $?"
    fi
    pid=
}

start_window_manager || fail "openbox did not start"

wine "$tests" || fail "the drawn controls (above)"

mkdir -p "$work/site"
printf 'This is my test\r\n' >"$work/site/a.htm"
# In the parent: a run that fell back on it would change this file.
printf 'my test\r\n' >"$work/a.htm"
start "$work/site" || exit 1

# The client area has the designed width at 96 pixels per inch (the X window
# of a managed wine window is its client area with the menu bar).
width=$(xwininfo -id "$main" | sed -n 's/^  Width: //p')
[ "$width" = 616 ] || fail "the window is $width pixels wide"
import -window "$main" "$PWD/window-under-wine.png"

replace_about_and_lost_directory "$work" 60

# F10 makes the menu bar active, Down opens File, E is its Exit.
xdotool key F10
sleep 0.3
xdotool key Down e
ended "F10 Down E"

# File > Preview..., a file unticked with Space, Replace, Escape.
mkdir -p "$work/preview"
printf 'old text\r\n' >"$work/preview/a.htm"
printf 'old text\r\n' >"$work/preview/b.htm"
start "$work/preview" || exit 1
preview_untick_and_replace "$work" 60 "$main"
xdotool key alt+F4
ended "Alt+F4 after the preview"

# File > Undo last run, enabled once the shown directory has a record of a
# run: it asks first (Enter is Yes), the file holds its bytes from before
# the run again, and a box says what the undo did.
mkdir -p "$work/undo"
printf 'old text\r\n' >"$work/undo/a.htm"
start "$work/undo" || exit 1
touch "$work/before-the-run"
xdotool key Tab Tab Tab
xdotool type old
xdotool key Tab
xdotool type new
xdotool key alt+s
holds "$work/undo/a.htm" 'new text\r\n' 60 || fail "the run to undo did not change a.htm"
# The file is in place before the run has ended: its record is written after
# it, and keys that come while a progress box is up go to the box. The menu
# is opened once the record is whole and the window has the keyboard again.
recorded "$work/state/swapster/undo" "$work/before-the-run" 60 || fail "the run kept no whole undo record"
shown_named Swapster 1 || fail "a box stays up after the run to undo"
focused "$main" || fail "the window did not have the keyboard back after the run to undo"
xdotool key alt+f u
if windows_named Swapster 2 30 >/dev/null; then
    xdotool key Return
    holds "$work/undo/a.htm" 'old text\r\n' 60 || fail "File > Undo last run did not restore a.htm"
    # The question gone, one box says what the undo did (Enter closes it),
    # and the window is back in order.
    windows_named Swapster 2 30 >/dev/null || fail "no box says what the undo did"
    xdotool key Return
    shown_named Swapster 1 || fail "a box stays up after the undo"
    focused "$main" || fail "the window did not have the keyboard back after the undo"
else
    fail "File > Undo last run asked nothing"
fi
xdotool key alt+F4
ended "Alt+F4 after the undo"

# A long run that waits at an error box part of the way in, with its progress
# box up: Enter there closes the error box, a second Enter goes to the
# progress box and the run goes on; Escape cancels it. Hundreds of files come
# before the error, for the progress box to be up by then (it shows after
# half a second of work), and more after it, for the run to be still going
# when Escape comes.
mkdir -p "$work/long/f01000.htm.BAK"
for name in $(seq -f 'f%05g.htm' 0 3999); do printf 'a\r\n' >"$work/long/$name"; done
start "$work/long" || exit 1
xdotool key Tab Tab Tab
xdotool type a
xdotool key Tab
xdotool type b
xdotool key alt+c alt+s
if windows_named Swapster 3 120 >/dev/null; then
    xdotool key Return
    # The error box goes; the progress box stays over the window.
    shown_named Swapster 2 || fail "Enter ended the run"
    xdotool key Return
    sleep 0.3
    [ "$(count_named Swapster)" -eq 2 ] || fail "the second Enter ended the run"
    xdotool key Escape
    done_files=$(steady_count "$work/long/*.htm" b)
    # Once the run has stopped, one box says how far it got; Return closes
    # it (and does nothing to a progress box still up).
    for _ in $(seq 30); do
        shown_named Swapster 1 1 && break
        xdotool key Return
    done
    shown_named Swapster 1 1 || fail "Escape did not end the run"
    # The files before the error are in place once its box shows; those
    # after it stay as they were unless they had taken their names.
    [ "$done_files" -ge 1000 ] && [ "$done_files" -lt 3999 ] ||
        fail "Escape after $done_files files did not stop the run where it was"
    [ -f "$work/long/f00999.htm.BAK" ] || fail "no backup of a file before the error"
else
    fail "no error box over the progress box"
fi
# Closing the window (through the window manager) ends the program too.
xdotool key alt+F4
ended "Alt+F4"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "the window works under the keyboard in wine"
