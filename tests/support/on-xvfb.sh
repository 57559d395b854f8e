#!/usr/bin/env bash
# Runs COMMAND on an X server of its own (Xvfb), with DISPLAY set, and stops
# the server when COMMAND ends; exits with COMMAND's status. The server picks
# a free display number itself (-displayfd): two suites that each look for a
# free number first, as xvfb-run -a does, can pick the same one, and the
# second then loses its windows when the first one's server goes.
#   on-xvfb.sh [-s "SERVER ARGUMENTS"] COMMAND [ARGUMENT]...
set -euo pipefail
arguments="-screen 0 1024x768x24"
if [ "${1:-}" = -s ]; then
    arguments=$2
    shift 2
fi
fifo=$(mktemp -u)
mkfifo "$fifo"
# shellcheck disable=SC2086 # the server's arguments are words
Xvfb -displayfd 3 -nolisten tcp $arguments 3>"$fifo" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$fifo"' EXIT
# The server writes its number once it listens; a server that fails closes
# the pipe without a word.
display=
read -r display <"$fifo" || true
if [ -z "$display" ]; then
    echo "Xvfb did not start" >&2
    exit 1
fi
status=0
DISPLAY=:$display "$@" || status=$?
exit "$status"
