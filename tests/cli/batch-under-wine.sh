#!/usr/bin/env bash
# batch-under-wine.sh SWAPSTER-BATCH.EXE EMULATOR...
#
# swapster-batch.exe under wine over a directory of the host, as a user of
# the Windows build would run it: the arguments, exit statuses and messages
# of the Linux driver; a host link stays a link and the file it leads to is
# rewritten; a read-only file is reported by name; a name beyond ASCII comes
# through the UTF-16 command line and back; a dry run lists the files that
# the run then changes and writes nothing; the account of the files ends
# each run; text in the system's code page is found and kept in it, and
# binary data is left alone; a run with backups is listed, undone in a dry
# run that writes nothing, and undone byte for byte; --line-ends=keep keeps
# each file's line ends, a break the replacement brings as the file's first
# (CR LF where it has none), and backs up the file's bytes.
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
# The undo records of every run here go to a folder of the test's own, not to
# the prefix's AppData (wine sets LOCALAPPDATA itself).
export XDG_STATE_HOME
XDG_STATE_HOME=$(windows_path "$work/state")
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
grep -qx 'Cannot create file "ro.htm": the file is read-only' "$work/errors" ||
    fail "no message for ro.htm: $(cat "$work/errors")"
[ "$(wc -l <"$work/errors")" -eq 1 ] || fail "more than one message: $(cat "$work/errors")"
for name in a.htm "$cafe" link.htm; do
    [ "$(cat "$site/$name")" = $'new\r' ] || fail "$name not rewritten: $(od -c "$site/$name" | head -2)"
    [ "$(cat "$site/$name.BAK")" = $'old\r' ] || fail "$name.BAK is not the old text"
done
[ -L "$site/link.htm" ] || fail "link.htm is no longer a link"
[ "$(cat "$site/real.txt")" = $'new\r' ] || fail "the file link.htm leads to was not rewritten"
[ "$(cat "$site/ro.htm")" = old ] || fail "the read-only file was written"
[ ! -e "$site/ro.htm.BAK" ] || fail "the read-only file got a backup"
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
usage_error "line ends other than keep or crlf" 'swapster-batch: --line-ends takes keep or crlf, not "lf"' \
    --line-ends=lf "$(windows_path "$site")" '*.htm' new x
[ "$(cat "$site/a.htm")" = $'new\r' ] || fail "a usage error changed a.htm"

run "$(windows_path "$site")" '*.txt' new done
[ "$status" -eq 0 ] || fail "a run that goes well exits with $status, not 0: $(cat "$work/errors")"

# Made writable (attrib -r), the read-only file is changed by the next run;
# a read-only backup, as earlier versions left them, is replaced.
chmod u+w "$site/ro.htm"
printf 'old one\n' >"$site/a.htm"
chmod 444 "$site/a.htm.BAK"
run "$(windows_path "$site")" '*.htm' old newer --backup
[ "$status" -eq 0 ] || fail "the run after attrib -r exits with $status: $(cat "$work/errors")"
[ "$(cat "$site/ro.htm")" = $'newer\r' ] || fail "ro.htm not changed once writable: $(od -c "$site/ro.htm" | head -2)"
[ "$(cat "$site/ro.htm.BAK")" = $'old\r' ] || fail "ro.htm.BAK is not the old text"
[ "$(cat "$site/a.htm.BAK")" = $'old one\r' ] || fail "the read-only a.htm.BAK was not replaced"

# What a file holds: text in the system's code page (windows-1252 for wine in
# a C.UTF-8 locale, which also carries the UTF-8 command line) is found by
# the characters typed and stays in it, UTF-8 text is found as ever, a
# replacement that the code page lacks leaves that file alone and does the
# others, and binary data is never written.
texts=$work/texts
mkdir "$texts"
printf 'caf\xe9 old\n' >"$texts/latin.txt"
printf 'caf\xc3\xa9 old\n' >"$texts/utf8.txt"
printf 'caf\xc3\xa9\0old\n' >"$texts/image.txt"
LC_ALL=C.UTF-8 run --dry-run "$(windows_path "$texts")" '*.txt' $'caf\xc3\xa9' 'cafe'
[ "$(sort "$work/output" | tr '\n' '|')" = "latin.txt: windows-1252, 1 replacement, line ends become CR LF|utf8.txt: 1 replacement, line ends become CR LF|" ] ||
    fail "the dry run over texts lists: $(cat "$work/output")"
[ "$(cat "$work/errors")" = "image.txt: binary, left alone" ] || fail "binary file not named: $(cat "$work/errors")"
LC_ALL=C.UTF-8 run "$(windows_path "$texts")" '*.txt' $'caf\xc3\xa9' $'caf\xc3\xa8'
[ "$account" = "2 changed, 0 without a match, 0 failed, 1 binary left alone" ] || fail "texts account: $account"
[ "$(od -An -c "$texts/latin.txt" | tr -s ' ')" = "$(printf 'caf\xe8 old\r\n' | od -An -c | tr -s ' ')" ] ||
    fail "latin.txt is not windows-1252 with the replacement: $(od -c "$texts/latin.txt")"
[ "$(cat "$texts/utf8.txt")" = $'caf\xc3\xa8 old\r' ] || fail "utf8.txt not rewritten: $(od -c "$texts/utf8.txt")"
[ "$(od -An -c "$texts/image.txt")" = "$(printf 'caf\xc3\xa9\0old\n' | od -An -c)" ] || fail "the binary file was written"
LC_ALL=C.UTF-8 run "$(windows_path "$texts")" '*.txt' $'caf\xc3\xa8' $'caf\xe2\x9c\x93'
[ "$account" = "1 changed, 2 without a match, 0 failed" ] || fail "account with a replacement windows-1252 lacks: $account"
[ "$(od -An -c "$texts/latin.txt" | tr -s ' ')" = "$(printf 'caf\xe8 old\r\n' | od -An -c | tr -s ' ')" ] ||
    fail "latin.txt was written with a character windows-1252 lacks"
[ "$(cat "$texts/utf8.txt")" = $'caf\xe2\x9c\x93 old\r' ] || fail "utf8.txt not rewritten the second time"

# Undo: a run with backups over files with CR LF and LF line ends (one
# without a final break), one of them over an earlier backup, is listed,
# previewed, and undone: every file holds its bytes from before the run, the
# earlier backup its own, and no backup the run made is left.
undo=$work/undo
mkdir "$undo"
printf 'old one\r\nold two\r\n' >"$undo/crlf.txt"
printf 'old\nlast' >"$undo/lf.txt"
printf 'old\n' >"$undo/plain.txt"
printf 'earlier backup\n' >"$undo/plain.txt.BAK"
printf 'nothing to change\n' >"$undo/other.txt"
cp -a "$undo" "$work/undo-before"
run "$(windows_path "$undo")" '*.txt' old new --backup
[ "$status" -eq 0 ] || fail "the run to undo exits with $status: $(cat "$work/errors")"
[ "$account" = "3 changed, 1 without a match, 0 failed" ] || fail "the run to undo: $account"
cp -a "$undo" "$work/undo-after"
run --list-runs
[ "$status" -eq 0 ] || fail "--list-runs exits with $status: $(cat "$work/errors")"
grep -qF "  $(windows_path "$undo")  \"old\" by \"new\" in 3 files" "$work/output" ||
    fail "--list-runs does not list the run: $(cat "$work/output")"
run --undo --dry-run "$(windows_path "$undo")"
[ "$status" -eq 0 ] || fail "the undo's dry run exits with $status: $(cat "$work/errors")"
[ "$(sort "$work/output" | tr '\n' '|')" = "crlf.txt.BAK: would be removed|crlf.txt: would be restored|lf.txt.BAK: would be removed|lf.txt: would be restored|plain.txt.BAK: would be restored|plain.txt: would be restored|" ] ||
    fail "the undo's dry run lists: $(cat "$work/output")"
diff -r "$work/undo-after" "$undo" >/dev/null || fail "the undo's dry run wrote: $(diff -r "$work/undo-after" "$undo")"
run --undo "$(windows_path "$undo")"
[ "$status" -eq 0 ] || fail "the undo exits with $status: $(cat "$work/errors")"
grep -qx '3 restored, 0 changed since the run, 0 failed' "$work/errors" || fail "the undo's account: $(cat "$work/errors")"
diff -r "$work/undo-before" "$undo" >/dev/null || fail "not undone byte for byte: $(diff -r "$work/undo-before" "$undo")"
leftovers=$(find "$undo" -name '.swapster-*')
[ -z "$leftovers" ] || fail "the undo left temporaries: $leftovers"
# Line ends kept: each row a file, the search text and replacement as the
# driver takes them, and the file afterwards (printf's escapes).
kept=$work/kept
while IFS='|' read -r content search replace expected; do
    rm -rf "$kept"
    mkdir "$kept"
    printf "$content" >"$kept/file.txt"
    run --line-ends=keep --backup "$(windows_path "$kept")" '*.txt' "$search" "$replace"
    [ "$status" -eq 0 ] || fail "kept line ends, $content: exits with $status: $(cat "$work/errors")"
    cmp -s "$kept/file.txt" <(printf "$expected") ||
        fail "kept line ends, $content, $search by $replace: $(od -c "$kept/file.txt" | head -3)"
    cmp -s "$kept/file.txt.BAK" <(printf "$content") || fail "kept line ends, $content: the backup is not the file"
done <<'ROWS'
a\nTable\nb\n|Table|Chair|a\nChair\nb\n
a\rTable\rb\r|Table|Chair|a\rChair\rb\r
Table|Table|Chair|Chair
x\r\nTable\ny\rz|Table|Chair|x\r\nChair\ny\rz
one\ntwo\nthree\n|one\r\ntwo|uno\r\ndos|uno\ndos\nthree\n
one two\n|two|2\r\n3|one 2\n3\n
one two|two|2\n3|one 2\r\n3
k\r\nTable\n|Table\r\n||k\r\n
a\r\nb|\n|-|a-b
ROWS

mkdir "$work/never"
run --undo "$(windows_path "$work/never")"
[ "$status" -eq 2 ] || fail "--undo without a record exits with $status, not 2"
grep -q '^swapster-batch: no run over ' "$work/errors" || fail "no message for --undo without a record: $(cat "$work/errors")"

# For cmd users: a dry run says where an escape made a line break, -F takes
# the texts as typed, /? is the help, an argument that holds a quote escaped
# by a backslash is named when the arguments do not add up, and a mask that
# matches no file says so (exit status 0).
cmd=$work/cmd
mkdir "$cmd"
printf 'paths C:\\notes\n' >"$cmd/a.txt"
run -n "$(windows_path "$cmd")" '*.txt' 'C:\notes' 'D:\notes'
grep -qxF 'swapster-batch: the search text holds a line break (from \n); -F takes it as typed' "$work/errors" ||
    fail "no note of the line break: $(cat "$work/errors")"
[ "$account" = "0 would change, 1 without a match, 0 failed" ] || fail "the escaped search's account: $account"
run -F "$(windows_path "$cmd")" '*.txt' 'C:\notes' 'D:\notes'
[ "$status" -eq 0 ] && [ "$(tr -d '\r' <"$cmd/a.txt")" = 'paths D:\notes' ] ||
    fail "-F did not take the texts as typed: $status $(cat "$cmd/a.txt")"
run '/?'
[ "$status" -eq 0 ] && grep -q '^Usage: swapster-batch ' "$work/output" || fail "/? gives $status: $(cat "$work/output")"
run "$(windows_path "$cmd")" '*.txt' 'C:\site" D:\notes'
[ "$status" -eq 2 ] || fail "three arguments exit with $status, not 2"
grep -qxF 'swapster-batch: a backslash before a closing quote escapes it: write C:\site or C:\site\\' "$work/errors" ||
    fail "no hint for the escaped quote: $(cat "$work/errors")"
run "$(windows_path "$cmd")" "'*.htm'" old new
[ "$status" -eq 0 ] || fail "a mask that matches nothing exits with $status"
grep -qxF "swapster-batch: no file in $(windows_path "$cmd") matches the mask '*.htm'" "$work/errors" ||
    fail "no message for a mask that matches nothing: $(cat "$work/errors")"

# Names that differ only in case are one name to Windows: a backup whose
# name another listed file has in another case waits for that file's save,
# and a run with backups over "*" changes both.
cases=$work/cases
mkdir "$cases"
printf 'old a\n' >"$cases/a.txt"
printf 'old b\n' >"$cases/A.TXT.bak"
run --backup "$(windows_path "$cases")" '*' old new
[ "$status" -eq 0 ] && [ ! -s "$work/errors" ] || fail "a run over names that differ in case gives $status: $(cat "$work/errors")"
[ "$(cat "$cases/a.txt")" = $'new a\r' ] || fail "a.txt not rewritten beside A.TXT.bak"
[ -z "$(find "$cases" -name '.swapster-*')" ] || fail "a run over names that differ in case left $(ls -A "$cases")"

# A host link is no link to wine: it looks like the file it leads to, whose
# owner wine shows in place of the link's. One that leads out of the
# directory (here another user's, to a file of the user's own) is refused,
# and the file it leads to is left alone; one within it is followed.
planted=$work/planted
mkdir "$planted"
printf 'old\n' >"$work/own.txt"
printf 'old\n' >"$planted/inside.txt"
ln -s ../own.txt "$planted/out.htm"
ln -s inside.txt "$planted/in.htm"
chown -h nobody "$planted/out.htm" 2>/dev/null || true
run "$(windows_path "$planted")" '*.htm' old new
[ "$status" -eq 1 ] || fail "a run over a host link out of the directory exits with $status, not 1"
# (Read ahead of its turn, it is refused once it is to be written.)
grep -qxE 'Cannot (open|write) file "out.htm": Not following a link of the host out of the directory' "$work/errors" ||
    fail "no message for the host link out of the directory: $(cat "$work/errors")"
[ "$(cat "$work/own.txt")" = old ] || fail "the file a host link out of the directory leads to was written"
[ "$(cat "$planted/inside.txt")" = $'new\r' ] || fail "the file a host link within the directory leads to was not rewritten"
[ -L "$planted/out.htm" ] && [ -L "$planted/in.htm" ] || fail "a host link is no longer a link"

# -r over a tree: its folders' files named with backslashes, a host link to
# a folder (which wine shows as a folder) never entered, the files outside
# the tree left alone, and one undo taking the run back.
tree=$work/tree
mkdir -p "$tree/blog/2024" "$tree/.git" "$work/outside"
printf 'old\n' >"$tree/index.htm"
printf 'old\n' >"$tree/blog/2024/post.htm"
printf 'old\n' >"$tree/.git/hidden.htm"
printf 'old\n' >"$work/outside/theirs.htm"
ln -s "$work/outside" "$tree/blog/away"
ln -s blog "$tree/inside"
run -r -n "$(windows_path "$tree")" '*.htm' old new
[ "$status" -eq 0 ] || fail "a dry run over a tree exits with $status: $(cat "$work/errors")"
[ "$(cut -d: -f1 "$work/output" | tr '\n' ' ')" = 'index.htm blog\2024\post.htm ' ] ||
    fail "the tree's dry run lists: $(cat "$work/output")"
run -r "$(windows_path "$tree")" '*.htm' old new
[ "$account" = "2 changed, 0 without a match, 0 failed" ] || fail "the tree's account: $account $(cat "$work/errors")"
[ "$(cat "$tree/blog/2024/post.htm")" = $'new\r' ] || fail "the tree's file below was not rewritten"
[ "$(cat "$work/outside/theirs.htm")" = old ] || fail "a run over the tree wrote through a host link"
[ "$(cat "$tree/.git/hidden.htm")" = old ] || fail "a run over the tree entered a hidden folder"
grep -qxF 'blog\away: link to a directory, not entered' "$work/errors" ||
    fail "the link out of the tree is not named: $(cat "$work/errors")"
run --undo "$(windows_path "$tree")"
[ "$status" -eq 0 ] && [ "$(cat "$tree/blog/2024/post.htm")" = old ] ||
    fail "the tree's run was not undone: $status $(cat "$work/errors")"

[ "$failures" -eq 0 ] && echo "swapster-batch.exe under wine: all checks passed"
[ "$failures" -eq 0 ]
