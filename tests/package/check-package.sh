#!/usr/bin/env bash
# Stages the install rules of the build in BUILD_DIR and checks the tree, then
# builds the Debian package, installs it with dpkg into a throwaway root and
# checks that it carries VERSION and the licence LICENSE as its copyright
# file, that the batch driver's manual page renders cleanly and is found by
# man there, and that removing it takes its files.
# Usage: check-package.sh BUILD_DIR VERSION LICENSE
set -euo pipefail
build=$1
version=$2
license=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

expected=(
    usr/bin/swapster
    usr/bin/swapster-batch
    usr/share/applications/org.swapster.Swapster.desktop
    usr/share/icons/hicolor/32x32/apps/swapster.png
    usr/share/metainfo/org.swapster.Swapster.metainfo.xml
    usr/share/man/man1/swapster-batch.1
    usr/share/doc/swapster/copyright
)

check_tree() {
    local root=$1 what=$2
    for file in "${expected[@]}"; do
        [ -f "$root/$file" ] || fail "$what lacks $file"
    done
    for program in swapster swapster-batch; do
        [ -x "$root/usr/bin/$program" ] || fail "$what: $program is not executable"
    done
    desktop-file-validate "$root/usr/share/applications/org.swapster.Swapster.desktop" || fail "$what: desktop file"
    appstreamcli validate --no-net "$root/usr/share/metainfo/org.swapster.Swapster.metainfo.xml" || fail "$what: metainfo"
    grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/org.swapster.Swapster.metainfo.xml" ||
        fail "$what: metainfo release"
    grep -qx 'Icon=swapster' "$root/usr/share/applications/org.swapster.Swapster.desktop" || fail "$what: icon name"
    cmp -s "$license" "$root/usr/share/doc/swapster/copyright" || fail "$what: the copyright file is not LICENSE"
    local page=$root/usr/share/man/man1/swapster-batch.1 warnings
    # Any warning of the formatter, at a narrow width too, is a fault of the page.
    for width in 60 80; do
        warnings=$(MANWIDTH=$width man --warnings -l "$page" 2>&1 >/dev/null) || fail "$what: man cannot render the page"
        [ -z "$warnings" ] || fail "$what: manual page warnings at $width columns: $warnings"
    done
}

DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >/dev/null
check_tree "$work/stage" "staged install"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >/dev/null
debs=("$work"/pkg/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { fail "cpack made no single .deb"; exit 1; }
deb=${debs[0]}
[ "$(dpkg-deb -f "$deb" Package)" = swapster ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6gui6 libqt6core6 libc6 libstdc++6; do
    [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
# Installed by dpkg itself, into a root of its own with its own package
# database, so that the machine's packages are left alone; its dependencies
# are the machine's, checked above by name.
mkdir -p "$work/root/var/lib/dpkg/updates" "$work/root/var/lib/dpkg/info"
: >"$work/root/var/lib/dpkg/status"
installing=(dpkg --root="$work/root" --force-not-root --force-depends --force-script-chrootless)
"${installing[@]}" -i "$deb" >/dev/null || fail "dpkg -i of the package"
[ "$("${installing[@]}" -s swapster 2>/dev/null | sed -n 's/^Status: //p')" = "install ok installed" ] ||
    fail "dpkg does not have the package installed"
check_tree "$work/root" "package"
# As installed: man finds the page under the package's own manual tree.
found=$(MANPATH="$work/root/usr/share/man" man -w swapster-batch 2>&1) || fail "man swapster-batch: $found"
[ "$found" = "$work/root/usr/share/man/man1/swapster-batch.1" ] || fail "man swapster-batch found $found"
MANPATH="$work/root/usr/share/man" MANWIDTH=80 man swapster-batch 2>/dev/null | grep -q '^ *130 *Ctrl-C stopped the run' ||
    fail "man swapster-batch does not show the exit statuses"
version_line=$("$work/root/usr/bin/swapster-batch" --version) || fail "swapster-batch --version failed"
[ "$version_line" = "swapster-batch $version" ] || fail "swapster-batch --version says: $version_line"
"${installing[@]}" -r swapster >/dev/null || fail "dpkg -r of the package"
for file in "${expected[@]}"; do
    [ ! -e "$work/root/$file" ] || fail "dpkg -r left $file"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "package and staged install are complete and valid"
