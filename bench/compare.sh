#!/usr/bin/env bash
# Times swapster-batch against sed -i, sd and rpl doing the same job (replace
# a literal text in every "*.htm" file of a directory) on three corpora, next
# to the floors cat, cp -r and grep -lF. Every timed run gets a fresh copy of
# the corpus; the table shows the median wall time and peak memory of RUNS
# runs (default 5) and each tool's ratio to ours. Before timing, the output of
# every tool is checked to be byte-identical to ours.
#
#   bash bench/compare.sh [CORPUS...]    # corpora 1 2 3 by default
#
# Environment: RUNS (runs per tool), RPL_RUNS (runs of rpl, default 1: it
# takes minutes on corpora 1 and 3), WORK (where the corpora go, default a
# new directory under /tmp, removed at the end), SKIP (tools to leave out,
# e.g. SKIP="rpl").
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
bash tools/deps.sh "${build_packages[@]}" "${bench_packages[@]}"
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target swapster-batch >/dev/null
batch="$PWD/build/bench/swapster-batch"

runs=${RUNS:-5}
corpora=("$@")
[ ${#corpora[@]} -gt 0 ] || corpora=(1 2 3)
if [ -n "${WORK:-}" ]; then
    work=$WORK
    mkdir -p "$work"
else
    work=$(mktemp -d /tmp/swapster-compare-XXXXXX)
    trap 'rm -rf "$work"' EXIT
fi

# Regular-expression characters in the search text and "&" in the
# replacement make the peers' literal modes (and sed's escaping) matter.
search='<em class="price">$9.99 (was: 12.50*) [old]</em>'
replace='<strong class="price">7.49 & up \o/</strong>'

# sed takes a basic regular expression: escape everything it treats specially.
sed_search=$(printf '%s' "$search" | sed -e 's/[]\/$*.^[]/\\&/g')
sed_replace=$(printf '%s' "$replace" | sed -e 's/[\/&]/\\&/g')
# swapster-batch reads \r, \n and \\ as escapes.
batch_search=${search//\\/\\\\}
batch_replace=${replace//\\/\\\\}

generate() { # CORPUS DIR
    python3 - "$1" "$2" "$search" <<'EOF'
import os, random, sys
corpus, root, needle = sys.argv[1], sys.argv[2], sys.argv[3].encode()
random.seed(int(corpus))
words = (b"lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
         b"incididunt ut labore et dolore magna aliqua enim ad minim veniam quis nostrud").split()
tags = [b"p", b"td", b"li", b"div", b"span"]

def line():
    tag = random.choice(tags)
    body = b" ".join(random.choice(words) for _ in range(random.randint(6, 14)))
    return b"<%s>%s</%s>\r\n" % (tag, body, tag)

def page(size, occurrences):
    lines = [b"<html><head><title>page</title></head><body>\r\n"]
    total = len(lines[0])
    while total < size:
        lines.append(line())
        total += len(lines[-1])
    for k in range(occurrences):
        at = 1 + (len(lines) - 1) * k // max(occurrences, 1)
        lines[at] = lines[at][:-2] + needle + b"\r\n"
    lines.append(b"</body></html>\r\n")
    return b"".join(lines)

os.makedirs(root)
if corpus == "1":
    for i in range(10000):
        with open(os.path.join(root, "page%05d.htm" % i), "wb") as f:
            f.write(page(12 * 1024, 5 if i % 10 == 0 else 0))
elif corpus == "2":
    # Many distinct lines are slow to make in Python: repeat a block of them.
    block = b"".join(line() for _ in range(4000))
    text = block * (256 * 1024 * 1024 // len(block) + 1)
    text = text[:text.rindex(b"\r\n", 0, 256 * 1024 * 1024) + 2]
    step = len(text) // 1000
    parts, done = [], 0
    for k in range(1000):
        at = text.index(b"\r\n", k * step + step // 2)
        parts.append(text[done:at])
        parts.append(needle)
        done = at
    parts.append(text[done:])
    with open(os.path.join(root, "big.htm"), "wb") as f:
        f.write(b"".join(parts))
else:
    for i in range(70000):
        with open(os.path.join(root, "note%05d.htm" % i), "wb") as f:
            f.write(page(random.randint(200, 2000), 0))
EOF
}

# The files under the mask, for the tools that take a list of files.
each() { find . -maxdepth 1 -type f -name '*.htm' -print0 | xargs -0 -r "$@"; }

# Each runs inside a fresh copy of the corpus (its current directory).
run_tool() { # TOOL
    case $1 in
        swapster) "$batch" . '*.htm' "$batch_search" "$batch_replace" ;;
        sed) each sed -i -e "s/$sed_search/$sed_replace/g" -- ;;
        sd) each sd -s -- "$search" "$replace" ;;
        # Told the encoding, rpl skips guessing it file by file.
        rpl) each rpl -F -q --encoding utf-8 -- "$search" "$replace" >/dev/null ;;
        # What a user might do to spare sed the files without the text.
        grep+sed) each grep -lFZ -e "$search" -- | xargs -0 -r sed -i -e "s/$sed_search/$sed_replace/g" -- ;;
        cat) each cat >/dev/null ;;
        cp) cp -r . ../floor-copy ;;
        grep) each grep -lF -e "$search" -- >/dev/null || true ;;
    esac
}
export -f run_tool each
export batch batch_search batch_replace search replace sed_search sed_replace

tools=(swapster sed sd rpl grep+sed cat cp grep)
skipped() { [[ " ${SKIP:-} " == *" $1 "* ]]; }

fresh_copy() { # CORPUS
    rm -rf "$work/run" "$work/floor-copy"
    cp -r "$work/corpus$1" "$work/run"
    sync
}

# Prints "SECONDS KIB" for one timed run of TOOL on a fresh copy of CORPUS.
timed_run() { # CORPUS TOOL
    fresh_copy "$1"
    local start end
    start=$EPOCHREALTIME
    (cd "$work/run" && /usr/bin/time -v -o "$work/time.txt" bash -c 'run_tool "$0"' "$2")
    end=$EPOCHREALTIME
    local kib
    kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f", b - a}') $kib"
}

median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

printf 'Machine: %s cores, %s; runs per tool: %s\n\n' "$(nproc)" "$(date -u '+%Y-%m-%d %H:%M UTC')" "$runs"
for corpus in "${corpora[@]}"; do
    [ -d "$work/corpus$corpus" ] || generate "$corpus" "$work/corpus$corpus"
    files=$(find "$work/corpus$corpus" -type f | wc -l)
    bytes=$(du -sb "$work/corpus$corpus" | cut -f1)

    # The same job: every peer's result (of its first timed run) must be
    # byte-identical to ours.
    fresh_copy "$corpus"
    (cd "$work/run" && run_tool swapster)
    rm -rf "$work/expected"
    mv "$work/run" "$work/expected"
    changed=$(cd "$work/expected" && grep -rlF -e "$replace" . | wc -l || true)

    printf '### Corpus %s: %s files, %s MiB, %s changed\n\n' "$corpus" "$files" $((bytes / 1048576)) "$changed"
    printf '| tool | runs | median wall s | ratio to ours | peak MiB | memory ratio to ours |\n'
    printf '|---|---:|---:|---:|---:|---:|\n'
    ours_time='' ours_kib=''
    for tool in "${tools[@]}"; do
        skipped "$tool" && continue
        : >"$work/samples"
        n=$runs
        [ "$tool" = rpl ] && n=${RPL_RUNS:-1}
        for ((i = 0; i < n; i++)); do
            timed_run "$corpus" "$tool" >>"$work/samples"
            if [ $i -eq 0 ] && [[ " sed sd rpl grep+sed " == *" $tool "* ]] &&
                ! diff -rq "$work/expected" "$work/run" >/dev/null; then
                echo "corpus $corpus: $tool's result differs from swapster-batch's" >&2
                diff -rq "$work/expected" "$work/run" | head -5 >&2
                exit 1
            fi
        done
        t=$(cut -d' ' -f1 "$work/samples" | median)
        kib=$(cut -d' ' -f2 "$work/samples" | median)
        if [ "$tool" = swapster ]; then ours_time=$t ours_kib=$kib; fi
        awk -v tool="$tool" -v n="$n" -v t="$t" -v k="$kib" -v ot="$ours_time" -v ok="$ours_kib" \
            'BEGIN {printf "| %s | %d | %.3f | %.2f | %.1f | %.2f |\n", tool, n, t, t / ot, k / 1024, k / ok}'
    done
    rm -rf "$work/expected"
    printf '\n'
done
rm -rf "$work/run" "$work/floor-copy"
