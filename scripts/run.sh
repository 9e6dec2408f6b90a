#!/usr/bin/env bash
# Builds Pimo Note and starts it. Installs missing Debian packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIMO_BUILD_TESTS=OFF -DPIMO_BUILD_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target orvalet
exec build/bin/orvalet "$@"
