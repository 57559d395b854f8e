#!/usr/bin/env bash
# How soon a run ends once it is cancelled in the middle of one 2 GiB file:
# swapster-batch after its first Ctrl-C (SIGINT), and the Qt window after
# Escape in its progress box, on a virtual display with openbox. Each time
# the file must come out unchanged, with no backup and no temporary left.
#
#   bash bench/cancel.sh            # RUNS (default 5) of each, medians printed
#
# Environment: RUNS, WORK (where the file goes, default a new directory under
# /tmp, removed at the end), AFTER (seconds into the run to cancel, default
# 1; the run of the file takes two or three).
set -euo pipefail
cd "$(dirname "$0")/.."
batch="$PWD/build/cli/swapster-batch"
window="$PWD/build/app/swapster"
runs=${RUNS:-5}
after=${AFTER:-1}
now() { date +%s.%N; }
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
unchanged() {
    [ "$(cksum <"$work/dir/big.htm")" = "$(cat "$work/sum")" ] || { echo "the file changed" >&2; exit 1; }
    [ -z "$(find "$work/dir" -name '.swapster-*' -o -name '*.BAK')" ] ||
        { echo "files left: $(ls -A "$work/dir")" >&2; exit 1; }
}

# The window's part, on the virtual display that the first part starts.
if [ "${1:-}" = --window ]; then
    work=$WORK
    openbox >/dev/null 2>&1 &
    wm=$!
    trap 'kill "$wm" 2>/dev/null || true' EXIT
    sleep 1
    swapsters() { xdotool search --onlyvisible --name '^Swapster$' 2>/dev/null | wc -l; }
    : >"$work/window"
    for ((i = 0; i < runs; i++)); do
        (cd "$work/dir" && exec "$window") >/dev/null 2>&1 &
        pid=$!
        for _ in $(seq 100); do [ "$(swapsters)" -ge 1 ] && break; sleep 0.1; done
        sleep 0.5
        # From the drive list to the search box; Alt+S runs over *.htm.
        xdotool key Tab Tab Tab
        xdotool type Table
        xdotool key alt+s
        # The progress box shows once the run has worked half a second.
        for _ in $(seq 100); do [ "$(swapsters)" -ge 2 ] && break; sleep 0.05; done
        [ "$(swapsters)" -ge 2 ] || { echo "no progress box" >&2; exit 1; }
        sleep "$after"
        ids=$(xdotool search --onlyvisible --name '^Swapster$' 2>/dev/null)
        start=$(now)
        # The window is itself again once the run has ended: the progress box
        # has gone and the box that says how far the run got has come.
        xdotool key Escape
        ended=
        for _ in $(seq 4000); do
            now_ids=$(xdotool search --onlyvisible --name '^Swapster$' 2>/dev/null || true)
            if [ "$(wc -l <<<"$now_ids")" -ge 2 ] && [ -n "$(comm -13 <(sort <<<"$ids") <(sort <<<"$now_ids"))" ]; then
                ended=1
                break
            fi
            sleep 0.005
        done
        end=$(now)
        [ -n "$ended" ] || { echo "the run did not end" >&2; exit 1; }
        xdotool key Return
        kill "$pid"
        wait "$pid" 2>/dev/null || true
        unchanged
        awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f\n", b - a}' >>"$work/window"
    done
    printf 'the window, Escape %s s into the progress box: median %.3f s until the box that says how far the run got shows (%s runs)\n' \
        "$after" "$(median <"$work/window")" "$runs"
    exit 0
fi

source tools/packages.sh
bash tools/deps.sh "${build_packages[@]}" "${bench_packages[@]}"
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target swapster-batch swapster >/dev/null
if [ -n "${WORK:-}" ]; then
    work=$WORK
    mkdir -p "$work"
else
    work=$(mktemp -d /tmp/swapster-cancel-XXXXXX)
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/dir"
if [ ! -f "$work/dir/big.htm" ]; then
    python3 - "$work/dir/big.htm" <<'EOF'
import sys
block = b"".join(b"%06d a line with a Table in it\n" % i for i in range(50000))
with open(sys.argv[1], "wb") as f:
    for _ in range(2 * 1024 * 1024 * 1024 // len(block)):
        f.write(block)
EOF
fi
cksum <"$work/dir/big.htm" >"$work/sum"

: >"$work/driver"
: >"$work/driver-exit"
# Job control, so that the driver, started in the background, takes Ctrl-C
# as it would in the foreground rather than ignoring it.
set -m
for ((i = 0; i < runs; i++)); do
    rm -f "$work/fifo"
    mkfifo "$work/fifo"
    "$batch" --backup "$work/dir" '*.htm' Table Chair 2>"$work/fifo" &
    pid=$!
    exec 3<"$work/fifo"
    sleep "$after"
    start=$(now)
    kill -INT "$pid"
    # The account comes once the run has ended; the program ends once the
    # system has freed what it had begun to write.
    IFS= read -r account <&3
    told=$(now)
    status=0
    wait "$pid" || status=$?
    end=$(now)
    exec 3<&-
    echo "$account" >"$work/stderr"
    [ "$status" -eq 130 ] || { echo "swapster-batch exited with $status after Ctrl-C: $(cat "$work/stderr")" >&2; exit 1; }
    grep -q ', 1 stopped$' "$work/stderr" || { echo "account: $(cat "$work/stderr")" >&2; exit 1; }
    unchanged
    awk -v a="$start" -v b="$told" 'BEGIN {printf "%.4f\n", b - a}' >>"$work/driver"
    awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f\n", b - a}' >>"$work/driver-exit"
done
printf 'swapster-batch, Ctrl-C %s s into a 2 GiB file: median %.3f s to its account, %.3f s to its end (%s runs)\n' \
    "$after" "$(median <"$work/driver")" "$(median <"$work/driver-exit")" "$runs"

for tool in xvfb-run xdotool openbox; do
    command -v "$tool" >/dev/null || { echo "no $tool: the window is not measured"; exit 0; }
done
WORK="$work" RUNS="$runs" AFTER="$after" xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --window
