# Sourced by wine-run.sh and wine-server.sh with prefix and arch set: the
# environment of a build's own wine prefix, its making, and the state of the
# wine server that a suite keeps up for it.
export WINEPREFIX=$prefix WINEARCH=$arch WINEDEBUG=-all
# No window, no menu entries, no mono or gecko offer while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

# Where a suite's server writes its process id; wine-run.sh reads it.
server_file=$prefix.wineserver

# Makes the prefix on first use, once: tests start in parallel, so one makes
# it while the others wait for it.
make_prefix() {
    if [ ! -f "$prefix/.swapster-ready" ]; then
        mkdir -p "$(dirname "$prefix")"
        exec 9>"$prefix.lock"
        flock 9
        if [ ! -f "$prefix/.swapster-ready" ]; then
            rm -rf "$prefix"
            # Without a display: making the prefix opens no window. Its own
            # server is waited out before anything else connects.
            DISPLAY= wineboot -i >/dev/null 2>&1
            wineserver -w
            touch "$prefix/.swapster-ready"
        fi
        flock -u 9
        exec 9>&-
    fi
    # The fonts of wine's own (fonts-wine, such as MS Sans Serif), where they
    # are installed, go into the prefix's Fonts folder, where Windows keeps
    # them: this wine does not look for them in its data directory.
    local fonts=$prefix/drive_c/windows/Fonts font
    for font in /usr/share/wine/fonts/*.fon /usr/share/wine/fonts/*.ttf; do
        [ -e "$font" ] && [ ! -e "$fonts/${font##*/}" ] && { ln -s "$font" "$fonts/" 2>/dev/null || true; }
    done
    return 0
}

# The process id of the suite's server, where one was started and still runs.
running_server() {
    local pid
    pid=$(cat "$server_file" 2>/dev/null) || return 1
    [ -n "$pid" ] && tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | grep -q wineserver && echo "$pid"
}
