#!/usr/bin/env bash
# batch-under-wine.sh SWAPSTER-BATCH.EXE EMULATOR...
#
# swapster-batch.exe under wine over a directory of the host, as a user of
# the Windows build would run it: the arguments, exit statuses and messages
# of the Linux driver; a host link stays a link and the file it leads to is
# rewritten; a read-only file is reported by name; a name beyond ASCII comes
# through the UTF-16 command line and back; a dry run lists the files that
# the run then changes and writes nothing; the account of the files ends
# each run.
set -euo pipefail
program=$1
shift
emulator=("$@")
work=$(mktemp -d /tmp/swapster-wine-XXXXXX)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# The host path as wine's Z: drive shows it.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
run() {
    set +e
    "${emulator[@]}" "$program" "$@" >"$work/stdout" 2>"$work/stderr"
    status=$?
    set -e
    tr -d '\r' <"$work/stdout" >"$work/output"
    # The errors, and apart from them the account of the files on the last line.
    tr -d '\r' <"$work/stderr" | grep -v -E '^[0-9]+ (changed|would change), ' >"$work/errors" || true
    account=$(tr -d '\r' <"$work/stderr" | grep -E '^[0-9]+ (changed|would change), ' || true)
}

site=$work/site
mkdir "$site" "$site/sub.htm"
printf 'old\n' >"$site/a.htm"
cafe=$'caf\xc3\xa9.htm'
printf 'old\n' >"$site/$cafe"
printf 'old\n' >"$site/real.txt"
ln -s real.txt "$site/link.htm"
printf 'old\n' >"$site/ro.htm"
chmod 444 "$site/ro.htm"
printf 'other\n' >"$site/plain.htm"

# First the preview: it writes nothing and lists what the run then changes.
run --dry-run "$(windows_path "$site")" '*.htm' old new --backup
[ "$status" -eq 1 ] || fail "a dry run with a failing file exits with $status, not 1"
[ "$account" = "3 would change, 1 without a match, 1 failed" ] || fail "dry run account: $account"
sort "$work/output" >"$work/preview"
[ "$(cut -d: -f1 "$work/preview" | tr '\n' ' ')" = "a.htm $cafe link.htm " ] ||
    fail "the dry run lists: $(cat "$work/output")"
[ "$(cat "$site/a.htm")" = old ] || fail "the dry run wrote a.htm"
[ -z "$(find "$site" -name '*.BAK' -o -name '.swapster-*')" ] || fail "the dry run left files: $(ls -A "$site")"

run "$(windows_path "$site")" '*.htm' old new --backup
[ "$status" -eq 1 ] || fail "a run with a failing file exits with $status, not 1"
[ "$account" = "3 changed, 1 without a match, 1 failed" ] || fail "account: $account"
grep -qx 'Cannot create file "ro.htm": .*' "$work/errors" || fail "no message for ro.htm: $(cat "$work/errors")"
[ "$(wc -l <"$work/errors")" -eq 1 ] || fail "more than one message: $(cat "$work/errors")"
for name in a.htm "$cafe" link.htm; do
    [ "$(cat "$site/$name")" = $'new\r' ] || fail "$name not rewritten: $(od -c "$site/$name" | head -2)"
    [ "$(cat "$site/$name.BAK")" = $'old\r' ] || fail "$name.BAK is not the old text"
done
[ -L "$site/link.htm" ] || fail "link.htm is no longer a link"
[ "$(cat "$site/real.txt")" = $'new\r' ] || fail "the file link.htm leads to was not rewritten"
[ "$(cat "$site/ro.htm")" = old ] || fail "the read-only file was written"
[ "$(cat "$site/plain.htm")" = other ] || fail "a file without the text was written"
[ ! -e "$site/plain.htm.BAK" ] || fail "a file without the text got a backup"
leftovers=$(find "$site" -name '.swapster-*')
[ -z "$leftovers" ] || fail "temporaries left: $leftovers"

run "$(windows_path "$work/missing")" '*.htm' old new
[ "$status" -eq 2 ] || fail "a missing directory exits with $status, not 2"
# The path as the user typed it, each backslash once.
grep -qF "Cannot open directory \"$(windows_path "$work/missing")\": " "$work/errors" ||
    fail "no message naming the missing directory as typed: $(cat "$work/errors")"

run only three arguments
[ "$status" -eq 2 ] || fail "a usage error exits with $status, not 2"
grep -q '^usage: swapster-batch ' "$work/errors" || fail "no usage line: $(cat "$work/errors")"
# Usage errors, each with the usage line, naming the program as that line
# does rather than by the path it was started by; an empty mask or search
# text is one.
usage_error() {
    local what=$1 message=$2
    shift 2
    run "$@"
    [ "$status" -eq 2 ] || fail "$what exits with $status, not 2"
    [ "$(head -n 1 "$work/errors")" = "$message" ] || fail "$what: $(head -n 1 "$work/errors")"
    [ "$(sed -n 2p "$work/errors" | cut -d' ' -f1-2)" = "usage: swapster-batch" ] || fail "$what: no usage line"
}
usage_error "an unknown option" "swapster-batch: invalid option '--bogus'" --bogus "$(windows_path "$site")" '*.htm' new x
usage_error "an unknown letter" "swapster-batch: invalid option '-x'" -nxb "$(windows_path "$site")" '*.htm' new x
usage_error "an empty mask" "swapster-batch: MASK is empty" "$(windows_path "$site")" '' new x
usage_error "an empty search text" "swapster-batch: SEARCH is empty" "$(windows_path "$site")" '*.htm' '' x
[ "$(cat "$site/a.htm")" = $'new\r' ] || fail "a usage error changed a.htm"

run "$(windows_path "$site")" '*.txt' new done
[ "$status" -eq 0 ] || fail "a run that goes well exits with $status, not 0: $(cat "$work/errors")"

[ "$failures" -eq 0 ] && echo "swapster-batch.exe under wine: all checks passed"
[ "$failures" -eq 0 ]
