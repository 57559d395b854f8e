#!/bin/sh
# A tree of 100,000 files in 1,000 directories: swapster-batch -r against
# grep -rlF (and rg -l where it is installed) where no file holds the text,
# and against find | xargs sed -i where 1 in 50 does. Usage:
#   bench/tree.sh path/to/swapster-batch [WORK_DIR]
# Prints the best of three wall-clock times of each, in seconds.
set -eu
batch=$1
work=${2:-$(mktemp -d)}
tree=$work/tree
export XDG_STATE_HOME="$work/state"

best() {
    b=
    for _ in 1 2 3; do
        s=$(date +%s.%N)
        "$@" >/dev/null 2>&1 || true
        e=$(date +%s.%N)
        t=$(echo "$e - $s" | bc)
        if [ -z "$b" ] || [ "$(echo "$t < $b" | bc)" = 1 ]; then b=$t; fi
    done
    echo "$b"
}

make_tree() {
    rm -rf "$tree"
    python3 - "$tree" "$1" <<'PY'
import os, sys
root, every = sys.argv[1], int(sys.argv[2])
line = b"<p>Some ordinary text of a page, with nothing special in it at all.</p>\n"
n = 0
for d in range(1000):
    path = os.path.join(root, "d%02d" % (d // 100), "s%03d" % d)
    os.makedirs(path, exist_ok=True)
    for f in range(100):
        body = line * 40
        if every and n % every == 0:
            body += b"NEEDLE\n"
        with open(os.path.join(path, "f%03d.htm" % f), "wb") as out:
            out.write(body)
        n += 1
PY
    sync
}

make_tree 0
echo "no file holds the text (100,000 files, 1,000 directories)"
echo "  grep -rlF          $(best grep -rlF NEEDLE "$tree")"
command -v rg >/dev/null && echo "  rg -l              $(best rg -l NEEDLE "$tree")"
echo "  swapster-batch -r  $(best "$batch" -r -q --no-undo "$tree" '*.htm' NEEDLE PIN)"
echo "  same, undo kept    $(best "$batch" -r -q "$tree" '*.htm' NEEDLE PIN)"

echo "1 in 50 files holds the text (each run on a fresh tree)"
once() {
    make_tree 50
    s=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    e=$(date +%s.%N)
    echo "$e - $s" | bc
}
echo "  find | xargs sed -i $(once sh -c "find '$tree' -name '*.htm' -print0 | xargs -0 sed -i 's/NEEDLE/PIN/g'")"
echo "  swapster-batch -r   $(once "$batch" -r -q --no-undo "$tree" '*.htm' NEEDLE PIN)"
echo "  same, undo kept     $(once "$batch" -r -q "$tree" '*.htm' NEEDLE PIN)"
rm -rf "$work"
