#!/usr/bin/env bash
# Runs a test program on its own virtual screen with a real window manager
# (openbox), both started here and ended with the test. The X server picks a
# free display number itself, so tests run side by side.
set -u
dir=$(mktemp -d)
xvfb=""
wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$dir/display" ] && break
  sleep 0.1
done
if [ ! -s "$dir/display" ]; then
  echo "The virtual X server did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$dir/display")"

# The window manager with its shipped settings, not the user's.
mkdir -p "$dir/config"
XDG_CONFIG_HOME="$dir/config" openbox --sm-disable >"$dir/wm.log" 2>&1 &
wm=$!
for _ in $(seq 100); do
  wmctrl -m >/dev/null 2>&1 && break
  sleep 0.1
done
if ! wmctrl -m >/dev/null 2>&1; then
  echo "The window manager did not start:" >&2
  cat "$dir/wm.log" >&2
  exit 1
fi

"$@"
