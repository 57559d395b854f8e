#!/usr/bin/env bash
# wine-server.sh start|stop|settle PREFIX ARCH
#
# A wine server kept up for a whole suite in the prefix PREFIX (made on first
# use, ARCH win32 or win64), so that no test connects while a server leaves:
# Debian's wineserver leaves as soon as its last program ends, and a program
# that connects at that moment fails at once ("recvmsg: Connection reset by
# peer"). With one server from the suite's first test to its last, no test
# depends on when a server comes or goes.
#   start   makes the prefix, starts its server unless one is kept up already,
#           and returns once programs can connect to it;
#   stop    ends the server (it saves the registry as it goes) and says, in one
#           line and with status 1, when it had gone away before;
#   settle  waits for the prefix's programs to end, leaving the server and
#           wine's own services running, as wineserver -w does without a
#           server kept up (which it would wait for for ever).
set -euo pipefail
command=$1 prefix=$2 arch=$3
source "$(dirname "${BASH_SOURCE[0]}")/wine-prefix.sh"

# The process ids of the prefix's Windows programs other than wine's own
# services, which a server kept up keeps up too.
programs() {
    local pid
    for pid in $(pgrep -f . 2>/dev/null); do
        case $(readlink "/proc/$pid/exe" 2>/dev/null) in
        */wine | */wine64 | */wine-preloader | */wine64-preloader) ;;
        *) continue ;;
        esac
        tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$prefix" || continue
        tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" |
            grep -qiE '^C:\\windows\\sys(tem32|wow64)\\(services|winedevice|plugplay|svchost|rpcss|explorer|conhost)\.exe' &&
            continue
        echo "$pid"
    done
}

case $command in
start)
    make_prefix
    running_server >/dev/null && exit 0
    # A server that a program started on its own is waited out: two cannot
    # serve one prefix.
    wineserver -w
    # Its own session, so that a test's end or a terminal's signal does not
    # take it; no output of the suite's held open by it.
    setsid wineserver -f -p </dev/null >/dev/null 2>&1 &
    pid=$!
    echo "$pid" >"$server_file"
    for _ in $(seq 600); do
        if [ -S "/proc/$pid/cwd/socket" ]; then
            # The first program starts wine's own services, which stay as
            # long as the server and keep what they were given: never a
            # test's output, which its runner waits to see closed.
            DISPLAY= wine cmd /c exit </dev/null >/dev/null 2>&1
            exit 0
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "wine-server.sh: the wine server for $prefix did not start" >&2
    rm -f "$server_file"
    exit 1
    ;;
stop)
    [ -f "$server_file" ] || exit 0
    status=0
    if pid=$(running_server); then
        wineserver -k 2>/dev/null || true
        for _ in $(seq 300); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
    else
        echo "wine-server.sh: the wine server kept up for $prefix (process $(cat "$server_file")) went away before the suite's end" >&2
        status=1
    fi
    rm -f "$server_file"
    exit "$status"
    ;;
settle)
    for _ in $(seq 1200); do
        [ -z "$(programs)" ] && exit 0
        sleep 0.1
    done
    echo "wine-server.sh: programs still running in $prefix after 2 minutes: $(programs | tr '\n' ' ')" >&2
    exit 1
    ;;
*)
    echo "usage: wine-server.sh start|stop|settle PREFIX ARCH" >&2
    exit 2
    ;;
esac
