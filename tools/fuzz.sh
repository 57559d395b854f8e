#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in build-fuzz/ and runs each, side by side,
# for SECONDS seconds (default 45), starting from its corpus in tests/fuzz/.
# New inputs go to build-fuzz/corpus/, so the committed corpus stays small.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-45}
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DSWAPSTER_FUZZ=ON -DSWAPSTER_SANITIZE=ON \
    -DSWAPSTER_GUI=OFF -DSWAPSTER_BENCH=OFF
cmake --build build-fuzz -j "$(nproc)" --target replace_repeated_fuzz string_list_fuzz
pids=()
for target in replace_repeated string_list; do
    mkdir -p "build-fuzz/corpus/$target"
    "build-fuzz/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len=512 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="build-fuzz/${target}-" "build-fuzz/corpus/$target" "tests/fuzz/corpus/$target" \
        >"build-fuzz/$target.log" 2>&1 &
    pids+=($!)
done
failed=0
passed=0
for i in 0 1; do
    target=$([ "$i" -eq 0 ] && echo replace_repeated || echo string_list)
    if wait "${pids[$i]}"; then
        echo "fuzz $target: $(grep -E '^Done|^#[0-9]+.*DONE' "build-fuzz/$target.log" | tail -1)"
        passed=$((passed + 1))
    else
        echo "fuzz $target FAILED:"
        tail -n 60 "build-fuzz/$target.log"
        failed=$((failed + 1))
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
