#!/usr/bin/env bash
# The Qt window over one directory of many files: how soon it shows, how
# soon it answers a key (Alt+H, A opens the About box), how soon its file
# list is filled, and the memory it holds, on a virtual display with
# openbox. Beside it, `ls -f` reading the same names (the floor: the names
# read, neither matched nor sorted) and, where BASE names one, another
# build's window (the base commit's), each window in turn.
#
#   bash bench/window.sh [COUNT]     # COUNT files (default 1000000), RUNS (default 3) of each
#
# Environment: RUNS; WORK (where the directory is made, kept and reused when
# given; default a new directory on tmpfs, /dev/shm, where it has room, else
# under /tmp, removed at the end); BASE (the program of another build, such
# as /tmp/base/build/app/swapster).
#
# The list counts as filled once the program has used no processor time
# for a second (read from /proc every 0.05 s): that moment is the last one
# it worked. The memory is its peak resident set (VmHWM) and its resident
# set once filled (VmRSS).
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-1000000}
runs=${RUNS:-3}
window="$PWD/build/app/swapster"
now() { date +%s.%N; }
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# The measuring part, on the virtual display that the first part starts.
if [ "${1:-}" = --display ]; then
    work=$WORK
    openbox >/dev/null 2>&1 &
    wm=$!
    trap 'kill "$wm" 2>/dev/null || true' EXIT
    for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
    visible() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
    ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
    status() { awk -v k="$2:" '$1 == k {print $2 / 1024}' "/proc/$1/status"; }
    once() {
        local program=$1 name=$2 pid start shown answered last busy idle filled
        start=$(now)
        (cd "$work/dir" && exec "$program") >/dev/null 2>&1 &
        pid=$!
        for _ in $(seq 6000); do visible '^Swapster$' && break; sleep 0.01; done
        shown=$(now)
        visible '^Swapster$' || { echo "$name: no window" >&2; exit 1; }
        xdotool key alt+h a
        for _ in $(seq 6000); do visible '^About$' && break; sleep 0.01; done
        answered=$(now)
        visible '^About$' || { echo "$name: no About box" >&2; exit 1; }
        last=$(ticks "$pid") busy=$(now) idle=0
        while [ "$idle" -lt 20 ]; do
            sleep 0.05
            local t
            t=$(ticks "$pid")
            if [ "$t" != "$last" ]; then last=$t busy=$(now) idle=0; else idle=$((idle + 1)); fi
        done
        filled=$busy
        awk -v n="$name" -v a="$start" -v s="$shown" -v k="$answered" -v f="$filled" \
            -v p="$(status "$pid" VmHWM)" -v r="$(status "$pid" VmRSS)" \
            'BEGIN {printf "%s %.3f %.3f %.3f %.1f %.1f\n", n, s - a, k - s, f - a, p, r}' >>"$work/results"
        kill "$pid"
        wait "$pid" 2>/dev/null || true
    }
    : >"$work/results"
    for ((i = 0; i < runs; i++)); do
        [ -n "${BASE:-}" ] && once "$BASE" base
        once "$window" ours
    done
    exit 0
fi

source tools/packages.sh
bash tools/deps.sh "${build_packages[@]}" xvfb xauth xdotool openbox x11-utils python3 >/dev/null
cmake -S . -B build >/dev/null
cmake --build build -j "${JOBS:-4}" --target swapster >/dev/null
for tool in Xvfb xdotool openbox xprop; do
    command -v "$tool" >/dev/null || { echo "no $tool: the window cannot be measured" >&2; exit 1; }
done
if [ -n "${WORK:-}" ]; then
    work=$WORK
    mkdir -p "$work"
else
    # A million entries take about 1 GiB of tmpfs.
    shm_free=$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 {print $4}')
    parent=/tmp
    [ -w /dev/shm ] && [ "${shm_free:-0}" -gt $((count * 2 + 1048576)) ] && parent=/dev/shm
    work=$(mktemp -d "$parent/swapster-window-XXXXXX")
    trap 'rm -rf "$work"' EXIT
fi
# Empty files with names of mixed case and length; a few are not listed
# (a directory, a hidden file), as in a real directory.
if [ "$(cat "$work/made" 2>/dev/null)" != "$count" ]; then
    rm -rf "$work/dir"
    mkdir -p "$work/dir"
    python3 - "$work/dir" "$count" <<'EOF'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
kinds = ["page-%07d.htm", "Report %d.TXT", "img_%d.png", "notes.%d.md"]
os.mkdir(os.path.join(root, "sub"))
open(os.path.join(root, ".hidden"), "w").close()
for i in range(count):
    os.close(os.open(os.path.join(root, kinds[i % 4] % i), os.O_CREAT | os.O_WRONLY, 0o644))
EOF
    echo "$count" >"$work/made"
fi
sync

: >"$work/ls"
for ((i = 0; i < runs; i++)); do
    start=$(now)
    ls -f "$work/dir" | wc -l >/dev/null
    end=$(now)
    awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f\n", b - a}' >>"$work/ls"
done
WORK="$work" RUNS="$runs" BASE="${BASE:-}" bash tests/support/on-xvfb.sh bash "$0" --display

printf '%s files, medians of %s runs\n' "$count" "$runs"
printf '%-6s %10s %10s %10s %10s %10s\n' "" "shown" "answers" "filled" "peak MiB" "filled MiB"
for name in base ours; do
    grep -q "^$name " "$work/results" || continue
    col() { grep "^$name " "$work/results" | awk -v c="$1" '{print $c}' | median; }
    printf '%-6s %9.3fs %9.3fs %9.3fs %10.1f %10.1f\n' "$name" "$(col 2)" "$(col 3)" "$(col 4)" "$(col 5)" "$(col 6)"
done
printf 'ls -f  %9.3fs (the names read)\n' "$(median <"$work/ls")"
