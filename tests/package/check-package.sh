#!/usr/bin/env bash
# Stages the install rules of the build in BUILD_DIR and checks the tree, then
# builds the Debian package, unpacks it into a throwaway root and checks that
# it carries VERSION.
set -euo pipefail
build=$1
version=$2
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
dpkg -x "$deb" "$work/root"
check_tree "$work/root" "package"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "package and staged install are complete and valid"
