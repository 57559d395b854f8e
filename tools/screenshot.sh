#!/usr/bin/env bash
# Builds Swapster, starts it on a virtual display in a small sample
# directory, and saves a picture of its window as docs/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source tools/packages.sh
bash tools/deps.sh "${build_packages[@]}" "${screenshot_packages[@]}"
cmake -S . -B build
cmake --build build -j "$(nproc)" --target swapster

sample=$(mktemp -d /tmp/swapster-XXXXXX)
trap 'rm -rf "$sample"' EXIT
mkdir "$sample/site" "$sample/site/images" "$sample/site/styles"
for name in index.htm about.htm contact.htm news.htm links.htm notes.txt logo.gif; do
    printf 'Copyright 2002 Example\r\n' > "$sample/site/$name"
done
mkdir -p docs
cd "$sample/site"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    "$1/build/app/swapster" &
    program=$!
    sleep 3
    import -window Swapster "$1/docs/screenshot.png"
    kill "$program"
' screenshot "$root"
echo "Saved docs/screenshot.png"
