#!/usr/bin/env bash
# Builds Pimo Note and starts it. Installs missing Debian packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target orvalet
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display in this session: Pimo Note starts on a virtual screen (Xvfb)."
  echo "Run this command from a desktop session to see the notes. Ctrl-C ends it."
  exec xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/orvalet "$@"
fi
exec build/bin/orvalet "$@"
