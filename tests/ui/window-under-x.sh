#!/usr/bin/env bash
# The real program on a real X server (Xvfb), driven through xdotool as a
# user's keyboard would drive it: first with no window manager, where nothing
# but the program itself can make its window the active one, then under
# openbox. Usage: window-under-x.sh PROGRAM. Exits 77 (skipped) when the
# tools are missing.
set -euo pipefail
program=$(realpath "$1")
for tool in Xvfb xdotool xprop openbox import compare; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
if [ -z "${SWAPSTER_ON_XVFB:-}" ]; then
    exec env SWAPSTER_ON_XVFB=1 bash "$(dirname "$0")/../support/on-xvfb.sh" bash "$0" "$@"
fi

work=$(mktemp -d)
pid=
wm=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL ($mode): $*"; failures=$((failures + 1)); }

source "$(dirname "$0")/../support/x-window.sh"
start() {
    (cd "$1" && shift && exec "$program" "$@") >"$work/program.log" 2>&1 &
    pid=$!
    main=$(windows_named Swapster 1 60) || {
        # What the program said tells why it never showed (Qt's reasons, an abort).
        fail "no main window; the program said: $(grep -v XDG_RUNTIME_DIR "$work/program.log" | tail -n 5)"
        return 1
    }
    # Out of the way: with no window manager, keys would otherwise follow the pointer.
    xdotool mousemove 0 0
    focused "$main" || { fail "the main window never had the keyboard"; return 1; }
}

for mode in "no window manager" openbox; do
    if [ "$mode" = openbox ]; then
        start_window_manager || fail "openbox did not start"
    fi
    rm -rf "$work"/*
    mkdir -p "$work/site"
    printf 'This is my test\r\n' >"$work/site/a.htm"
    # In the parent: a run that fell back on it would change this file.
    printf 'my test\r\n' >"$work/a.htm"
    start "$work/site" || continue

    replace_about_and_lost_directory "$work" 60
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=

    # File > Preview..., a file unticked with Space, Replace, Escape.
    mkdir -p "$work/preview"
    printf 'old text\r\n' >"$work/preview/a.htm"
    printf 'old text\r\n' >"$work/preview/b.htm"
    start "$work/preview" || continue
    preview_untick_and_replace "$work" 60

    # F10 opens the File menu; E is its Exit.
    xdotool key F10
    sleep 0.3
    xdotool key e
    for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
        fail "F10 E did not end the program"
        kill "$pid"
    else
        wait "$pid" || fail "exit code $?"
    fi
    pid=

    # A long run that waits at an error box part of the way in, with its
    # progress box up: Enter there closes the error box, a second Enter goes
    # to the progress box and the run goes on; Escape cancels it. Files are
    # saved in groups, so a small file takes a fraction of a millisecond:
    # thousands come before the error, for the progress box to be up by then
    # (it shows after half a second of work), and more after it, for the run
    # to be still going when Escape comes.
    mkdir -p "$work/long/f08000.htm.BAK"
    for name in $(seq -f 'f%05g.htm' 0 19999); do printf 'a\r\n' >"$work/long/$name"; done
    start "$work/long" || continue
    xdotool key Tab Tab Tab
    xdotool type a
    xdotool key Tab
    xdotool type b
    xdotool key alt+c alt+s
    # The error comes thousands of files in, seconds on a busy machine.
    if windows_named Swapster 3 120 >/dev/null; then
        xdotool key Return Return
        # The error box goes; the progress box stays over the window.
        shown_named Swapster 2 || fail "Enter ended the run"
        xdotool key Escape
        done_files=$(steady_count "$work/long/*.htm" b)
        # Once the run has stopped, one box says how far it got; Return
        # closes it (and does nothing to a progress box still up).
        for _ in $(seq 30); do
            shown_named Swapster 1 1 && break
            xdotool key Return
        done
        shown_named Swapster 1 1 || fail "Escape did not end the run"
        # The files before the error are in place once its box shows; those
        # after it stay as they were unless they had taken their names.
        [ "$done_files" -ge 8000 ] && [ "$done_files" -lt 19999 ] ||
            fail "Escape after $done_files files did not stop the run where it was"
    else
        fail "no error box over the progress box"
    fi
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=

    # Qt's own options change nothing: the window looks the same with -reverse.
    mkdir -p "$work/plain"
    printf 'x\r\n' >"$work/plain/a.htm"
    for run in plain reverse; do
        if [ $run = plain ]; then start "$work/plain" || continue; else start "$work/plain" -reverse || continue; fi
        steady_picture "$main" "$work/$run.png"
        kill "$pid"
        wait "$pid" 2>/dev/null || true
        pid=
    done
    differing=$(compare -metric AE "$work/plain.png" "$work/reverse.png" null: 2>&1 || true)
    [ "$differing" = 0 ] || fail "-reverse changed $differing pixels"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "the window works under the keyboard on X, with and without a window manager"
