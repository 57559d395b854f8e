#!/usr/bin/env bash
# wine-run.sh PREFIX ARCH PROGRAM [ARGUMENTS...]
#
# Runs a Windows program under wine in the prefix PREFIX (made on first use,
# ARCH win32 or win64), so that a build's tests never make or change a prefix
# in the home directory. CMake's emulator for cross-built tests.
#
# Where a suite keeps a server up for the prefix (wine-server.sh start), the
# program connects to it; a server that has gone away since is said in one
# line, rather than by the program failing as wine's client does.
set -euo pipefail
prefix=$1 arch=$2
shift 2
source "$(dirname "${BASH_SOURCE[0]}")/wine-prefix.sh"
make_prefix
if [ -f "$server_file" ] && ! running_server >/dev/null; then
    echo "wine-run.sh: the wine server kept up for $prefix (process $(cat "$server_file")) has gone away" >&2
    exit 125
fi
exec wine "$@"
