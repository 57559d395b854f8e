#!/usr/bin/env bash
# Builds Swapster, starts it on a virtual display in a small sample
# directory, and saves a picture of its window as docs/screenshot.png and
# one of its Preview window (File > Preview...) as docs/preview.png.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source tools/packages.sh
bash tools/deps.sh "${build_packages[@]}" "${screenshot_packages[@]}"
cmake -S . -B build
cmake --build build -j 4 --target swapster

sample=$(mktemp -d /tmp/swapster-XXXXXX)
trap 'rm -rf "$sample"' EXIT
mkdir "$sample/site" "$sample/site/images" "$sample/site/styles"
for name in index.htm about.htm contact.htm news.htm links.htm notes.txt logo.gif; do
    printf 'Copyright 2002 Example\r\n' > "$sample/site/$name"
done
# Pages with a few lines around their links, for the Preview to show them.
for name in index.htm about.htm news.htm; do
    printf '<html>\r\n<head><title>%s</title></head>\r\n<body>\r\n<p><a href="http://example.org/">Home</a></p>\r\n<p>See <a href="http://example.org/%s">this page</a>.</p>\r\n</body>\r\n</html>\r\n' \
        "${name%.htm}" "$name" > "$sample/site/$name"
done
printf '<p><a href="http://example.org/">Home</a></p>\n' > "$sample/site/links.htm"
printf 'GIF89a\0\0http://example.org/' > "$sample/site/logo.gif"
mkdir -p docs
cd "$sample/site"
bash "$root/tests/support/on-xvfb.sh" bash -c '
    "$1/build/app/swapster" &
    program=$!
    sleep 3
    import -window Swapster "$1/docs/screenshot.png"
    # The texts typed, then File > Preview... over the whole directory.
    xdotool key Tab Tab Tab
    xdotool type "http://example.org"
    xdotool key Tab
    xdotool type "https://example.org"
    xdotool key Tab ctrl+a
    xdotool type "*.*"
    xdotool key alt+f
    sleep 0.5
    xdotool key v
    sleep 3
    import -window Preview "$1/docs/preview.png"
    kill "$program"
' screenshot "$root"
echo "Saved docs/screenshot.png and docs/preview.png"
