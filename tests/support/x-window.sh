# Sourced by the whole-window tests: finding windows on the X server by their
# exact caption, waiting for files, and the steps that both windows (Qt on
# Linux, Win32 under wine) must take alike. Needs xdotool and xprop, and the
# caller's fail function.

# Waits up to $3 s (10 by default) for $2 (1 by default) shown windows
# captioned exactly $1, then prints their ids.
windows_named() {
    local ids
    for _ in $(seq $((${3:-10} * 10))); do
        ids=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true)
        [ -n "$ids" ] && [ "$(wc -l <<<"$ids")" -ge "${2:-1}" ] && { echo "$ids"; return 0; }
        sleep 0.1
    done
    return 1
}
# How many shown windows are captioned exactly $1.
count_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | wc -l; }
# Waits up to 5 s for the window $1 to be gone.
gone() {
    for _ in $(seq 50); do
        [ "$(count_named "$1")" -eq 0 ] && return 0
        sleep 0.1
    done
    return 1
}
# The caption that the window $1 shows, as the window manager reads it.
caption() { xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
# Waits up to $3 s (5 by default) for the file $1 to hold exactly $2 (printf %b escapes).
holds() {
    for _ in $(seq $((${3:-5} * 10))); do
        [ "$(cat "$1" 2>/dev/null)" = "$(printf '%b' "$2")" ] && return 0
        sleep 0.1
    done
    return 1
}

# With the window just started in $1/site, whose a.htm holds "This is my
# test" and whose parent's a.htm holds "my test": Alt+S with the search box
# empty changes nothing; typed, it runs; Help > About is captioned exactly and
# closes with Enter; a run in a directory that has gone says so in boxes
# captioned with the title, which Enter closes, and never falls back on the
# parent. $2: how long (s) a run may take to show in the file.
replace_about_and_lost_directory() {
    local work=$1 patience=$2 about boxes id
    # From the drive list to the search box, then Alt+S twice while it is empty.
    xdotool key Tab Tab Tab alt+s
    sleep 0.3
    xdotool key alt+s
    sleep 0.5
    holds "$work/site/a.htm" 'This is my test\r\n' || fail "Alt+S in the empty search box changed the file"
    xdotool type test
    xdotool key alt+s
    holds "$work/site/a.htm" 'This is my \r\n' "$patience" ||
        fail "Alt+S did not run: $(cat -A "$work/site/a.htm")"

    # Help > About, captioned exactly, closed with Enter.
    xdotool key alt+h a
    if about=$(windows_named About); then
        [ "$(caption "$about")" = About ] || fail "About box captioned '$(caption "$about")'"
        xdotool key Return
        gone About || fail "Enter did not close the About box"
    else
        fail "no About box"
    fi

    # The shown directory goes: the run says so, in a box captioned with the title.
    rm -rf "$work/site"
    xdotool key alt+s
    if boxes=$(windows_named Swapster 2); then
        for id in $boxes; do
            [ "$(caption "$id")" = Swapster ] || fail "window $id captioned '$(caption "$id")'"
        done
        xdotool key Return
        sleep 0.5
        [ "$(count_named Swapster)" -eq 1 ] || fail "Enter did not close the error box"
    else
        fail "no error box for the directory that went"
    fi
    holds "$work/a.htm" 'my test\r\n' || fail "the run fell back on the parent directory"
}
