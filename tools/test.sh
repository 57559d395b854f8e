#!/usr/bin/env bash
# Builds Swapster (installing what it needs) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
bash tools/deps.sh "${test_packages[@]}"
cmake -S . -B build
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)"
# The engine and platform tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, which stop a test at the first report.
cmake -S . -B build-asan -DSWAPSTER_SANITIZE=ON -DSWAPSTER_GUI=OFF -DSWAPSTER_BENCH=OFF
cmake --build build-asan -j "$(nproc)"
ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
# The fuzz targets, each for a bounded time.
bash tools/fuzz.sh 45
