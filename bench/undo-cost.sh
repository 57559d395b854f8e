#!/bin/bash
# What keeping the undo record costs a run with backups: alternating runs with
# and without a record, each on a fresh copy of the pages, the state folder on
# the pages' file system. Prints the median of each configuration in seconds
# and the median of the ratio within each pair, which a machine shared with
# others keeps steadier. PAGES is a directory of .html pages, or a number N:
# then N pages of about 20 KB are made, one in eight holding the search text.
#   bench/undo-cost.sh BATCH PAGES WORKDIR [RUNS]
set -euo pipefail
batch=$1 pages=$2 work=$3 runs=${4:-21}
mkdir -p "$work"
work=$(mktemp -d "$work/undo-cost.XXXXXX")
trap 'rm -rf "$work"' EXIT
if [[ $pages =~ ^[0-9]+$ ]]; then
    count=$pages pages=$work/made
    mkdir -p "$pages"
    line='<p>The quick brown fox jumps over the lazy dog, again and again, in this page.</p>'
    body=$(for ((l = 0; l < 250; l++)); do echo "$line"; done)
    for ((i = 0; i < count; i++)); do
        if ((i % 8 == 0)); then
            printf '<html><title>Python %d</title>\n%s\n</html>\n' "$i" "$body" >"$pages/page$i.html"
        else
            printf '<html><title>Page %d</title>\n%s\n</html>\n' "$i" "$body" >"$pages/page$i.html"
        fi
    done
fi
export XDG_STATE_HOME=$work/state
once() {
    rm -rf "$work/pages" "$XDG_STATE_HOME"
    cp -r "$pages" "$work/pages"
    sync
    local start end
    start=$(date +%s.%N)
    "$batch" -b -q "$@" "$work/pages" '*.html' Python Snake >/dev/null || true
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
: >"$work/without" && : >"$work/with"
for ((i = 0; i < runs; i++)); do
    once --no-undo >>"$work/without"
    once >>"$work/with"
done
echo "without record: $(median <"$work/without") s"
echo "with record:    $(median <"$work/with") s"
echo "ratio:          $(paste "$work/with" "$work/without" | awk '{ print $1 / $2 }' | median)"
