#!/usr/bin/env bash
# Builds Swapster (installing what it needs) and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
bash tools/deps.sh "${build_packages[@]}"
cmake -S . -B build
cmake --build build -j "$(nproc)" --target swapster
exec build/app/swapster
