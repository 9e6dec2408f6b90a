#!/usr/bin/env bash
# Builds everything and runs every test headless. Installs missing Debian
# packages first. With --asan the tests run in an AddressSanitizer and
# UndefinedBehaviorSanitizer build (folder build-asan).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

dir=build
opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${1:-}" = "--asan" ]; then
  dir=build-asan
  opts=(-DCMAKE_BUILD_TYPE=Debug -DPIMO_SANITIZE=ON -DPIMO_BUILD_BENCH=OFF)
  export ASAN_OPTIONS=detect_leaks=0
fi
cmake -S . -B "$dir" "${opts[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$dir" --output-on-failure -j2
