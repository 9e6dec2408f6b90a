#!/usr/bin/env bash
# Takes the README picture: starts a virtual 1920x1080 desktop with a
# compositor (so note opacity and shadows show), seeds a throw-away note store
# with a few everyday notes (all seven colours, a numbered list and one tab
# docked at each of the left, top and right edges), starts the note program
# on it, and saves the whole screen.
#
# Usage: scripts/screenshot.sh [program [output.png]]
#   program     defaults to build/bin/orvalet (builds nothing itself)
#   output.png  defaults to docs/screenshot.png
#
# Needs Xvfb, xcompmgr, ImageMagick (import, convert, display) and python3.
# The user's own notes and settings are never touched: the program gets its
# own temporary data, config and runtime folders, removed at the end.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
prog="${1:-$root/build/bin/orvalet}"
out="${2:-$root/docs/screenshot.png}"
ready_timeout=30

die() {
    echo "screenshot.sh: $*" >&2
    exit 1
}

if [ ! -f "$prog" ] || [ ! -x "$prog" ]; then
    die "program '$prog' is missing or not executable; build it first" \
        "(e.g. cmake -S . -B build && cmake --build build --target orvalet)"
fi
prog="$(cd "$(dirname "$prog")" && pwd)/$(basename "$prog")"
for tool in Xvfb xcompmgr import convert display python3; do
    command -v "$tool" >/dev/null || die "'$tool' is not installed"
done

tmp="$(mktemp -d "${TMPDIR:-/tmp}/pimo-screenshot.XXXXXX")"
pids=()

cleanup() {
    local rc=$?
    local i
    # Newest first: the program before the compositor before the X server.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill -TERM "${pids[i]}" 2>/dev/null || true
    done
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        local n=0
        while kill -0 "${pids[i]}" 2>/dev/null && [ $n -lt 50 ]; do
            sleep 0.1
            n=$((n + 1))
        done
        kill -KILL "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$tmp"
    exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

mkdir -p "$tmp/data/Pimo/Note" "$tmp/config" "$tmp/run"
chmod 700 "$tmp/run"

# ---- the virtual desktop

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp +extension Composite \
    3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    grep -q . "$tmp/display" 2>/dev/null && break
    kill -0 "${pids[0]}" 2>/dev/null || die "Xvfb did not start: $(tail -3 "$tmp/xvfb.log")"
    sleep 0.1
done
grep -q . "$tmp/display" || die "Xvfb did not report a display"
DISPLAY=":$(head -n1 "$tmp/display")"
export DISPLAY
unset WAYLAND_DISPLAY

xcompmgr -c -r 10 -o 0.35 -l -12 -t -10 >"$tmp/xcompmgr.log" 2>&1 &
pids+=($!)
sleep 0.5
kill -0 "${pids[-1]}" 2>/dev/null || die "xcompmgr did not start: $(cat "$tmp/xcompmgr.log")"

# A calm blue-grey wallpaper behind the translucent notes. The compositor
# paints the root window without its background picture, so the wallpaper
# is a full-screen window of its own, mapped before the notes and so below them.
convert -size 1920x1080 gradient:'#6f8fae'-'#34495e' "$tmp/wallpaper.png"
display -geometry 1920x1080+0+0 -borderwidth 0 -title Wallpaper "$tmp/wallpaper.png" \
    >"$tmp/wallpaper.log" 2>&1 &
pids+=($!)
sleep 1
kill -0 "${pids[-1]}" 2>/dev/null || die "the wallpaper did not show: $(cat "$tmp/wallpaper.log")"

# ---- the notes

cat >"$tmp/data/Pimo/Note/config.ini" <<'EOF'
[config]
Language=English
AutoHideNote=1
[General]
ShowNotesOnDesk=1
ShowHideNoteHint=0
EOF

PYTHONPATH="$root/scripts" python3 - "$tmp/data/Pimo/Note/orvalet.mdb" <<'EOF'
import sys
from notestore_seed import write_store

# colour: 0 yellow, 1 blue, 2 purple, 3 green, 4 red, 5 white, 6 gray
# (text, colour, x, y, w, h, list style, docked edge or None, dock x, dock y)
NOTES = [
    ("Shopping list\nMilk\nFree-range eggs\nWholegrain bread\nApples\nCoffee beans",
     0, 170, 150, 230, 190, 0, None, 0, 0),
    ("Team meeting\nThursday 10:30, room 2.14\nBring the Q3 figures",
     1, 520, 240, 260, 120, 0, None, 0, 0),
    ("Dentist\n0161 496 0732\nCheck-up on 14 March, 9:15",
     2, 900, 140, 240, 120, 0, None, 0, 0),
    ("To do this weekend\nWater the plants\nPay the electricity bill\n"
     "Book the train to Leeds\nCall Mum",
     3, 1270, 190, 260, 170, 0, None, 0, 0),
    ("Passport renewal\nForms must be in by 2 May!",
     4, 1590, 430, 240, 110, 0, None, 0, 0),
    ("Birthday presents\nAnna: a woollen scarf\nTom: headphones",
     5, 300, 560, 250, 120, 0, None, 0, 0),
    ("Car service\nFriday 8:00\nGarage: 0113 496 0415",
     6, 700, 660, 230, 120, 0, None, 0, 0),
    ("Finish the slides\nReply to Sarah\nUpdate the budget\nGym at 18:00",
     0, 1110, 540, 240, 130, 2, None, 0, 0),
    ("Ideas for the garden\nTomatoes by the wall\nA bench under the apple tree",
     3, 0, 320, 240, 120, 0, 0, 0, 380),
    ("Parcel for the neighbours\nPick up after 17:00",
     1, 880, 0, 240, 110, 0, 1, 900, 0),
    ("Library books due 21 March",
     4, 1680, 640, 240, 100, 0, 2, 1920 - 16, 690),
]

write_store(sys.argv[1], [
    dict(mynote=text, bgcolorindex=colour, form_x=x, form_y=y, form_w=w, form_h=h,
         showaslist=list_style, ishiddenmode=0 if edge is None else 1, hiddenpos=edge or 0,
         hiddenposx=hx, hiddenposy=hy, fontcolor=3355443)
    for (text, colour, x, y, w, h, list_style, edge, hx, hy) in NOTES])
EOF

# ---- the program

XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/run" \
    QT_QPA_PLATFORM=xcb PIMO_STARTUP_PROBE=1 \
    "$prog" >"$tmp/program.out" 2>"$tmp/program.err" &
pids+=($!)
prog_pid=$!

ready=""
for _ in $(seq $((ready_timeout * 10))); do
    ready="$(grep -m1 '^PIMO-READY ' "$tmp/program.out" 2>/dev/null || true)"
    [ -n "$ready" ] && break
    kill -0 "$prog_pid" 2>/dev/null ||
        die "the program ended before it was ready: $(tail -5 "$tmp/program.err")"
    sleep 0.1
done
[ -n "$ready" ] || die "the program was not ready within ${ready_timeout}s: $(tail -5 "$tmp/program.err")"
echo "screenshot.sh: $ready"
# Let painting and the compositor settle.
sleep 2

mkdir -p "$(dirname "$out")"
import -window root "$out"
echo "screenshot.sh: saved $out"

kill -TERM "$prog_pid"
for _ in $(seq 50); do
    kill -0 "$prog_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$prog_pid" 2>/dev/null; then
    echo "screenshot.sh: the program did not end within 5 s of SIGTERM" >&2
else
    wait "$prog_pid" || echo "screenshot.sh: the program ended with status $?" >&2
fi
if [ -s "$tmp/program.err" ]; then
    echo "screenshot.sh: the program wrote to stderr:" >&2
    sed 's/^/  /' "$tmp/program.err" >&2
fi
