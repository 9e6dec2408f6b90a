#!/usr/bin/env bash
# Takes pictures of the account, feedback, about and page windows in English
# and in Chinese, with their window frames, on a virtual 1920x1080 screen with
# a window manager (openbox). The pictures go to docs/dialogs/ (en-*.png,
# zh-*.png). The page windows load their pages from a throw-away pimo-server.
#
# Usage: scripts/dialog-screenshots.sh [build-folder]
#   build-folder  defaults to build (builds nothing itself; needs the targets
#                 pimo_dialogshots, orvalet-web and pimo-server)
#
# Needs Xvfb, openbox, xdotool, ImageMagick (import) and a CJK font
# (fonts-wqy-microhei); scripts/deps.sh installs them.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
tool="$build/tools/pimo_dialogshots"
out="$root/docs/dialogs"

die() {
    echo "dialog-screenshots.sh: $*" >&2
    exit 1
}
[ -x "$tool" ] || die "'$tool' is missing; build it first (cmake --build build --target pimo_dialogshots orvalet-web pimo-server)"
for t in Xvfb openbox xdotool import; do
    command -v "$t" >/dev/null || die "'$t' is not installed"
done

tmp="$(mktemp -d "${TMPDIR:-/tmp}/pimo-dialogs.XXXXXX")"
pids=()
cleanup() {
    local rc=$?
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill -TERM "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$tmp"
    exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

mkdir -p "$tmp/data" "$tmp/config" "$tmp/run" "$out"
chmod 700 "$tmp/run"
export XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/run"

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    grep -q . "$tmp/display" 2>/dev/null && break
    sleep 0.1
done
grep -q . "$tmp/display" || die "Xvfb did not start: $(tail -3 "$tmp/xvfb.log")"
export DISPLAY=":$(head -n1 "$tmp/display")"
unset WAYLAND_DISPLAY

openbox --sm-disable >"$tmp/wm.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    xdotool getactivewindow >/dev/null 2>&1 && break
    [ -n "$(xdotool search --class openbox 2>/dev/null || true)" ] && break
    sleep 0.1
done
sleep 1

export QT_QPA_PLATFORM=xcb
# The page windows' browser refuses to start as root without this; only
# this picture-taking run sets it, never the program.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

for lang in English Chinese; do
    "$tool" "$lang" "$out" 2>"$tmp/$lang.log" || die "$lang failed: $(grep -v '^ *\*\|^$' "$tmp/$lang.log" | tail -5)"
done
ls "$out"
