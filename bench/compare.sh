#!/usr/bin/env bash
# Times swapster-batch against sed -i, sd and rpl doing the same job (replace
# a literal text in every file of a directory under a mask) on its corpora,
# next to the floors cat, cp -r (and cp -r with each copy flushed, as our
# run flushes), grep -lF and rg -lF (ripgrep, on all cores and with -j1 on
# one). Every timed run gets a fresh
# copy of the corpus; the tools are run in turn, round after round, so that
# the machine's drift reaches all alike; the table shows the median wall time
# and peak memory of RUNS runs (default 5) and each tool's ratio to ours.
# Before timing, the output of every tool is checked to be the same as ours,
# byte for byte. "swapster-noflush" is our run with its flushes switched off
# (SWAPSTER_UNSAFE_NO_FLUSH=1), and "swapster-tmpfs" the same run on a copy
# in /dev/shm, to show what durability costs; "swapster-noundo" is our run
# without its undo record (--no-undo); "swapster-crlf" our run with
# --line-ends=crlf (every line ended by CR LF, the default on Windows), whose
# result is not held against the others. Our runs keep their undo records in
# a state folder beside the corpora (and on tmpfs beside the tmpfs copy).
#
#   bash bench/compare.sh [CORPUS...]    # corpora 1 2 3 pages pages-bak big-lf big-crlf by default
#
# Corpora: 1 (10,000 pages of 12 KiB, 1,000 with the text), 2 (one 256 MiB
# file), 3 (70,000 small files without the text), pages (the 317 HTML pages of
# Debian's python3.11-doc library reference, LF line ends, "Python" ->
# "Snake"), pages-bak (the same with backups: --backup, sed -i.BAK), big-lf
# and big-crlf (one 2 GiB log with "Table" on every line, LF or CR LF line
# ends, "Table" -> "Chair": our cap of 1000 stops the replacing; the peers
# replace every occurrence, so their results are not held against ours
# there), big-lf-break (the LF log, a search text across a line end:
# "lambda\n000" -> "LAMBDA\n000", which the peers do not do line by line,
# so only ours are timed), and the search corpora: none2000 (2,000 pages of
# about 20 KB, LF line ends, a text none holds), eighth2000 (the same pages,
# one in eight holding "Python" -> "Snake"), and million (1,000,000 files of
# 100 to 1,500 bytes, a text none holds). On none2000 and million only the
# searchers run, in place: that our run changes nothing is checked first.
# rg, rg-j1, swapster-noundo and swapster-tmpfs run on the search corpora
# only. The peak memory of a run over an empty directory is printed first,
# the floor of every peak.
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
cmake --build build -j 4 --target swapster-batch >/dev/null
batch="$PWD/build/cli/swapster-batch"

runs=${RUNS:-5}
corpora=("$@")
[ ${#corpora[@]} -gt 0 ] || corpora=(1 2 3 pages pages-bak big-lf big-crlf)
# The peers replace within a line; this job crosses line ends.
acrossLines() { [ "$1" = big-lf-break ]; }
if [ -n "${WORK:-}" ]; then
    work=$WORK
    mkdir -p "$work"
else
    work=$(mktemp -d /tmp/swapster-compare-XXXXXX)
    trap 'rm -rf "$work"' EXIT
fi

# The job of a corpus: what to look for, what to put in its place, the mask,
# and whether backups are made.
set_job() { # CORPUS
    case $1 in
        pages | pages-bak | eighth2000)
            search='Python' replace='Snake' mask='*.html' ;;
        big-lf-break)
            search=$'lambda\n000' replace=$'LAMBDA\n000' mask='*.log' ;;
        none2000)
            search='Zebra' replace='Snake' mask='*.html' ;;
        million)
            search='Zebra' replace='Snake' mask='*.txt' ;;
        big-*)
            search='Table' replace='Chair' mask='*.log' ;;
        *)
            # Regular-expression characters in the search text and "&" in
            # the replacement make the peers' literal modes (and sed's
            # escaping) matter.
            search='<em class="price">$9.99 (was: 12.50*) [old]</em>'
            replace='<strong class="price">7.49 & up \o/</strong>'
            mask='*.htm' ;;
    esac
    backup=''
    [ "$1" = pages-bak ] && backup=1
    # sed takes a basic regular expression: escape everything it treats specially.
    sed_search=$(printf '%s' "$search" | sed -e 's/[]\/$*.^[]/\\&/g')
    sed_replace=$(printf '%s' "$replace" | sed -e 's/[\/&]/\\&/g')
    # swapster-batch reads \r, \n and \\ as escapes.
    batch_search=${search//\\/\\\\}
    batch_search=${batch_search//$'\n'/\\n}
    batch_replace=${replace//\\/\\\\}
    batch_replace=${batch_replace//$'\n'/\\n}
    export search replace mask backup sed_search sed_replace batch_search batch_replace
}
set_job 1

# Corpora that no tool changes: only the searchers run on them, in place.
read_only() { [[ $1 == none2000 || $1 == million ]]; }
search_corpus() { read_only "$1" || [ "$1" = eighth2000 ]; }

generate() { # CORPUS DIR
    if [[ $1 == *2000 ]]; then
        python3 - "$2" <<'EOF'
import os, sys
os.makedirs(sys.argv[1])
body = b"<p>The quick brown fox jumps over the lazy dog, again and again, in this page.</p>\n" * 250
for i in range(2000):
    title = b"Python" if i % 8 == 0 else b"Page"
    with open(os.path.join(sys.argv[1], "page%d.html" % i), "wb") as f:
        f.write(b"<html><title>%s %d</title>\n%s</html>\n" % (title, i, body))
EOF
        return
    fi
    if [[ $1 == million ]]; then
        python3 - "$2" <<'EOF'
import os, random, sys
os.makedirs(sys.argv[1])
random.seed(3)
words = (b"lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
         b"incididunt ut labore et dolore magna aliqua enim ad minim veniam quis nostrud").split()
texts = []
for _ in range(512):
    size, lines = random.randint(100, 1500), []
    while sum(map(len, lines)) < size:
        lines.append(b" ".join(random.choice(words) for _ in range(random.randint(6, 14))) + b"\n")
    texts.append(b"".join(lines))
for i in range(1000000):
    fd = os.open(os.path.join(sys.argv[1], "note%07d.txt" % i), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    os.write(fd, texts[i % 512])
    os.close(fd)
EOF
        return
    fi
    if [[ $1 == pages* ]]; then
        mkdir -p "$2"
        cp /usr/share/doc/python3.11/html/library/*.html "$2"
        return
    fi
    if [[ $1 == big-* ]]; then
        mkdir -p "$2"
        python3 - "$1" "$2/big.log" <<'EOF'
import random, sys
end = b"\r\n" if sys.argv[1] == "big-crlf" else b"\n"  # big-lf and big-lf-break alike
random.seed(7)
words = b"alpha beta gamma delta epsilon zeta eta theta iota kappa lambda".split()
block = b"".join(b"%06d %s Table %s" % (i, random.choice(words), random.choice(words)) + end for i in range(50000))
size = 2 * 1024 * 1024 * 1024
with open(sys.argv[2], "wb") as f:
    for _ in range(size // len(block)):
        f.write(block)
EOF
        return
    fi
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
each() { find . -maxdepth 1 -type f -name "$mask" -print0 | xargs -0 -r "$@"; }

# Each runs inside a fresh copy of the corpus (its current directory).
run_tool() { # TOOL
    local sed_backup=-i
    [ -n "$backup" ] && sed_backup=-i.BAK
    case $1 in
        swapster) "$batch" -q . "$mask" "$batch_search" "$batch_replace" ${backup:+--backup} ;;
        swapster-noflush)
            SWAPSTER_UNSAFE_NO_FLUSH=1 "$batch" -q . "$mask" "$batch_search" "$batch_replace" ${backup:+--backup} ;;
        swapster-crlf) "$batch" -q --line-ends=crlf . "$mask" "$batch_search" "$batch_replace" ${backup:+--backup} ;;
        swapster-noundo) "$batch" -q --no-undo . "$mask" "$batch_search" "$batch_replace" ${backup:+--backup} ;;
        swapster-tmpfs)
            XDG_STATE_HOME=$shm/state "$batch" -q . "$mask" "$batch_search" "$batch_replace" ${backup:+--backup} ;;
        sed) each sed "$sed_backup" -e "s/$sed_search/$sed_replace/g" -- ;;
        sd) each sd -s -- "$search" "$replace" ;;
        # Told the encoding, rpl skips guessing it file by file.
        rpl) each rpl -F -q --encoding utf-8 -- "$search" "$replace" >/dev/null ;;
        # What a user might do to spare sed the files without the text.
        grep+sed) each grep -lFZ -e "$search" -- | xargs -0 -r sed "$sed_backup" -e "s/$sed_search/$sed_replace/g" -- ;;
        cat) each cat >/dev/null ;;
        cp) cp -r . ../floor-copy ;;
        # fdatasync of each copy, as our run flushes each file it writes.
        cp+sync) cp -r . ../floor-copy && find ../floor-copy -type f -exec sync -d {} + ;;
        grep) each grep -lF -e "$search" -- >/dev/null || true ;;
        # ripgrep walks the directory itself; the mask is a glob without
        # regard to case, as ours is.
        rg) rg -lF --no-ignore --max-depth 1 --iglob "$mask" -e "$search" . >/dev/null || true ;;
        rg-j1) rg -j1 -lF --no-ignore --max-depth 1 --iglob "$mask" -e "$search" . >/dev/null || true ;;
    esac
}
export -f run_tool each
export batch

tools=(swapster swapster-noundo swapster-noflush swapster-tmpfs swapster-crlf sed sd rpl grep+sed cat cp cp+sync grep rg rg-j1)
skipped() { [[ " ${SKIP:-} " == *" $1 "* ]]; }

fresh_copy() { # CORPUS [DIR]
    local run=${2:-$work/run}
    rm -rf "$run" "$work/floor-copy" "$XDG_STATE_HOME" "$shm/state"
    cp -r "$work/corpus$1" "$run"
    sync
}

# Where TOOL runs on CORPUS: a fresh copy (in /dev/shm for swapster-tmpfs),
# or the corpus itself where nothing changes it.
run_dir() { # CORPUS TOOL
    if read_only "$1"; then
        echo "$work/corpus$1"
    elif [ "$2" = swapster-tmpfs ]; then
        echo "$shm/run"
    else
        echo "$work/run"
    fi
}

# Prints "SECONDS KIB" for one timed run of TOOL on a fresh copy of CORPUS.
timed_run() { # CORPUS TOOL
    local dir
    dir=$(run_dir "$1" "$2")
    read_only "$1" || fresh_copy "$1" "$dir"
    local start end
    start=$EPOCHREALTIME
    (cd "$dir" && /usr/bin/time -v -o "$work/time.txt" bash -c 'run_tool "$0"' "$2")
    end=$EPOCHREALTIME
    local kib
    kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f", b - a}') $kib"
}

median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# Whether the file system of the corpora keeps a journal: without one, each
# flush waits for the disk itself.
journal=$(df --output=source "$work" | tail -n 1)
journal=${journal#/dev/}
if [ -e "/proc/fs/jbd2/$journal" ] || ls /proc/fs/jbd2 2>/dev/null | grep -q "^$journal-"; then
    journal="ext4 with a journal"
else
    journal="no ext4 journal ($(df --output=fstype "$work" | tail -n 1))"
fi
printf 'Machine: %s cores, %s, %s; runs per tool: %s\n\n' "$(nproc)" "$(date -u '+%Y-%m-%d %H:%M UTC')" \
    "$journal" "$runs"
# Our undo records go beside the corpora, not into the home directory, and
# swapster-tmpfs runs in /dev/shm, where flushes cost nothing.
export XDG_STATE_HOME=$work/state
shm=$(mktemp -d /dev/shm/swapster-compare-XXXXXX)
trap 'rm -rf "$shm"; [ -n "${WORK:-}" ] || rm -rf "$work"' EXIT
export shm
mkdir -p "$work/empty"
/usr/bin/time -v -o "$work/time.txt" "$batch" -q "$work/empty" '*' x y
printf 'A run over an empty directory: peak %.1f MiB\n\n' \
    "$(awk -F': ' '/Maximum resident set size/ {print $2 / 1024}' "$work/time.txt")"

# The same result as ours, byte for byte (our line ends kept, as the peers
# keep them).
same_as_ours() { # CORPUS
    diff -rq "$work/expected" "$work/run" >/dev/null
}

for corpus in "${corpora[@]}"; do
    set_job "$corpus"
    [ -d "$work/corpus$corpus" ] || generate "$corpus" "$work/corpus$corpus"
    files=$(find "$work/corpus$corpus" -type f | wc -l)
    bytes=$(du -sb "$work/corpus$corpus" | cut -f1)

    if read_only "$corpus"; then
        # Nothing to change, which our run must say.
        account=$(cd "$work/corpus$corpus" && "$batch" --no-undo . "$mask" "$batch_search" "$batch_replace" 2>&1)
        if [[ $account != "0 changed, $files without a match, 0 failed" ]]; then
            echo "corpus $corpus: $account" >&2
            exit 1
        fi
        changed=0
    else
        # The same job: every peer's result (of its first timed run) must be
        # the same as ours.
        fresh_copy "$corpus"
        (cd "$work/run" && run_tool swapster)
        rm -rf "$work/expected"
        mv "$work/run" "$work/expected"
        changed=$(cd "$work/expected" && grep -rlF --exclude='*.BAK' -e "$replace" . | wc -l || true)
    fi

    printf '### Corpus %s: %s files, %s MiB, %s changed%s\n\n' "$corpus" "$files" $((bytes / 1048576)) "$changed" \
        "${backup:+, with backups}"
    printf '| tool | runs | median wall s | ratio to ours | peak MiB | memory ratio to ours |\n'
    printf '|---|---:|---:|---:|---:|---:|\n'
    active=()
    for tool in "${tools[@]}"; do
        skipped "$tool" && continue
        # No backups in sd and rpl.
        [ -n "$backup" ] && [[ " sd rpl " == *" $tool "* ]] && continue
        acrossLines "$corpus" && [[ " sed sd rpl grep+sed " == *" $tool "* ]] && continue
        if read_only "$corpus"; then
            [[ " swapster swapster-noundo grep rg rg-j1 " == *" $tool "* ]] || continue
        elif ! search_corpus "$corpus"; then
            [[ " swapster-noundo swapster-tmpfs rg rg-j1 " == *" $tool "* ]] && continue
        fi
        active+=("$tool")
        : >"$work/samples-$tool"
    done
    for ((i = 0; i < runs; i++)); do
        for tool in "${active[@]}"; do
            [ "$tool" = rpl ] && [ "$i" -ge "${RPL_RUNS:-1}" ] && continue
            timed_run "$corpus" "$tool" >>"$work/samples-$tool"
            if [ "$i" -eq 0 ] && [[ " sed sd rpl grep+sed swapster-noflush swapster-noundo " == *" $tool "* ]] &&
                ! read_only "$corpus" && [[ $corpus != big-* || $tool == swapster-noflush ]] &&
                ! same_as_ours "$corpus"; then
                echo "corpus $corpus: $tool's result differs from swapster-batch's" >&2
                exit 1
            fi
        done
    done
    ours_time='' ours_kib=''
    for tool in "${active[@]}"; do
        n=$(wc -l <"$work/samples-$tool")
        t=$(cut -d' ' -f1 "$work/samples-$tool" | median)
        kib=$(cut -d' ' -f2 "$work/samples-$tool" | median)
        if [ "$tool" = swapster ]; then ours_time=$t ours_kib=$kib; fi
        awk -v tool="$tool" -v n="$n" -v t="$t" -v k="$kib" -v ot="$ours_time" -v ok="$ours_kib" \
            'BEGIN {printf "| %s | %d | %.4f | %.2f | %.1f | %.2f |\n", tool, n, t, t / ot, k / 1024, k / ok}'
    done
    # The searchers' goals are told as ours against rg -lF's.
    if [[ " ${active[*]} " == *" rg "* ]]; then
        printf '\nOurs against rg -lF: %s\n' "$(awk -v a="$ours_time" -v b="$(cut -d' ' -f1 "$work/samples-rg" | median)" \
            'BEGIN {printf "%.2fx", a / b}')"
    fi
    rm -rf "$work/expected"
    printf '\n'
done
rm -rf "$work/run" "$work/floor-copy"
