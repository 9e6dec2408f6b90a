#!/usr/bin/env bash
# Draws the note menu's icons at 16 and 32 pixels, on white and on a yellow
# note, each next to its pixels enlarged, with the menu captions: the picture
# to look at after changing an icon in resources/icons/.
#
# Usage: scripts/icon-sheet.sh [output.png]   (default docs/menu-icons.png)
# Builds the small drawing tool in build/ first.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/docs/menu-icons.png}"

cmake -S "$root" -B "$root/build" >/dev/null
cmake --build "$root/build" -j2 --target pimo_iconsheet >/dev/null
# A throw-away runtime folder keeps the headless platform quiet.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" "$root/build/tools/pimo_iconsheet" "$out"
echo "wrote $out"
