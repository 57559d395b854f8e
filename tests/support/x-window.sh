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
# Waits up to $3 s (30 by default) for exactly $2 shown windows captioned $1.
shown_named() {
    for _ in $(seq $((${3:-30} * 10))); do
        [ "$(count_named "$1")" -eq "$2" ] && return 0
        sleep 0.1
    done
    return 1
}
# Waits up to 30 s for the window $1 to be gone.
gone() { shown_named "$1" 0; }
# Waits up to 30 s for the window $1 to have the keyboard, so that the keys
# that follow go to it however long the program takes to take it.
focused() {
    for _ in $(seq 300); do
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
        sleep 0.1
    done
    return 1
}
# How many files matching the glob $1 hold the text $2, once that number
# has stayed the same for a second (up to 60 s): a stopped run still puts in
# place the saves it has handed on, which may come after its box has gone.
steady_count() {
    local count now
    count=$(grep -l "$2" $1 | wc -l)
    for _ in $(seq 60); do
        sleep 1
        now=$(grep -l "$2" $1 | wc -l)
        [ "$now" = "$count" ] && break
        count=$now
    done
    echo "$count"
}
# Starts openbox and waits up to 30 s for it to manage the screen (the root
# window names it then); its process id is in wm.
start_window_manager() {
    openbox >/dev/null 2>&1 &
    wm=$!
    for _ in $(seq 300); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    return 1
}
# Saves a picture of the window $1 as $2 once two pictures taken a moment
# apart agree: a window just shown may not have drawn all of itself yet.
steady_picture() {
    local previous=$2.previous.png
    import -window "$1" "$previous"
    for _ in $(seq 100); do
        sleep 0.2
        import -window "$1" "$2"
        [ "$(compare -metric AE "$previous" "$2" null: 2>&1 || true)" = 0 ] && { rm -f "$previous"; return 0; }
        mv "$2" "$previous"
    done
    mv "$previous" "$2"
}
# The caption that the window $1 shows, as the window manager reads it.
caption() { xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
# Waits up to $3 s (30 by default) for the file $1 to hold exactly $2 (printf %b escapes).
holds() {
    for _ in $(seq $((${3:-30} * 10))); do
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
        shown_named Swapster 1 || fail "Enter did not close the error box"
    else
        fail "no error box for the directory that went"
    fi
    holds "$work/a.htm" 'my test\r\n' || fail "the run fell back on the parent directory"
}

# With the window just started in $1/preview, whose a.htm and b.htm hold "old
# text": File > Preview... (Alt+F, V) opens the window captioned Preview,
# which takes the keyboard and, its list full, selects the first file; Space
# unticks it, Alt+R replaces in the other file only, Escape closes the
# window. $2: how long (s) a run may take to show in the file. $3: the X
# window that has the keyboard once the Preview has it, if not the Preview's
# own (wine keeps X's focus on the owner's window and hands the keys to the
# window active in it).
preview_untick_and_replace() {
    local work=$1 patience=$2 keyboard=${3:-} preview
    xdotool key Tab Tab Tab
    xdotool type old
    xdotool key Tab
    xdotool type new
    xdotool key alt+f
    sleep 0.3
    xdotool key v
    if preview=$(windows_named Preview 1 "$patience"); then
        focused "${keyboard:-$preview}" || fail "the Preview never had the keyboard"
        # A picture that has stopped changing: the list is full and drawn.
        steady_picture "$preview" "$work/preview.png"
        xdotool key space alt+r
        holds "$work/preview/b.htm" 'new text\r\n' "$patience" || fail "Replace in the Preview did not change b.htm"
        holds "$work/preview/a.htm" 'old text\r\n' || fail "Replace changed a.htm, unticked with Space"
        xdotool key Escape
        gone Preview || fail "Escape did not close the Preview"
    else
        fail "File > Preview... showed no window"
    fi
}
