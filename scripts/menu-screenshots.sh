#!/usr/bin/env bash
# Takes the pictures of a note's menu, of the transparency, text colour and
# font dialogs and of the Options dialog, in English and in Chinese: starts a
# virtual 1920x1080 desktop with a window manager (openbox, for the dialogs'
# title bars) and a compositor (so note opacity shows), seeds a throw-away
# note store, and runs the picture taker build/tools/pimo_menushots on it, which
# opens the menu and each dialog from the program's own windows.
#
# Usage: scripts/menu-screenshots.sh [build folder [output folder]]
#   build folder   defaults to build (builds nothing itself; the target is
#                  pimo_menushots)
#   output folder  defaults to docs/ (menu-en.png, menu-zh.png, transparency-en.png,
#                  textcolor-en.png, font-en.png, options-en.png, options-dates-en.png
#                  and their -zh pictures)
#
# Needs Xvfb, openbox, wmctrl, xcompmgr, ImageMagick (convert, display) and python3.
# The user's own notes and settings are never touched.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
out="${2:-$root/docs}"
tool="$build/tools/pimo_menushots"

die() {
    echo "menu-screenshots.sh: $*" >&2
    exit 1
}

[ -x "$tool" ] || die "'$tool' is missing; build it first (cmake --build build --target pimo_menushots)"
for t in Xvfb openbox wmctrl xcompmgr convert display python3; do
    command -v "$t" >/dev/null || die "'$t' is not installed"
done
mkdir -p "$out"
out="$(cd "$out" && pwd)"

tmp="$(mktemp -d "${TMPDIR:-/tmp}/pimo-menu-shots.XXXXXX")"
pids=()
cleanup() {
    local rc=$? i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -TERM "${pids[i]}" 2>/dev/null || true; done
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do wait "${pids[i]}" 2>/dev/null || true; done
    rm -rf "$tmp"
    exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# ---- the virtual desktop

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp +extension Composite \
    3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    grep -q . "$tmp/display" 2>/dev/null && break
    sleep 0.1
done
grep -q . "$tmp/display" || die "Xvfb did not start: $(tail -3 "$tmp/xvfb.log")"
export DISPLAY=":$(head -n1 "$tmp/display")"
unset WAYLAND_DISPLAY

mkdir -p "$tmp/wmconfig"
XDG_CONFIG_HOME="$tmp/wmconfig" openbox --sm-disable >"$tmp/wm.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    wmctrl -m >/dev/null 2>&1 && break
    sleep 0.1
done
wmctrl -m >/dev/null 2>&1 || die "openbox did not start: $(cat "$tmp/wm.log")"

xcompmgr -c -r 10 -o 0.35 -l -12 -t -10 >"$tmp/xcompmgr.log" 2>&1 &
pids+=($!)
sleep 0.5

# The wallpaper is a window of its own, below everything, on every desktop.
convert -size 1920x1080 gradient:'#6f8fae'-'#34495e' "$tmp/wallpaper.png"
display -geometry 1920x1080+0+0 -borderwidth 0 -title PimoWallpaper "$tmp/wallpaper.png" \
    >"$tmp/wallpaper.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
    wmctrl -l | grep -q PimoWallpaper && break
    sleep 0.1
done
wmctrl -r PimoWallpaper -b add,below,sticky,skip_taskbar || true
wmctrl -r PimoWallpaper -e 0,0,0,1920,1080 || true
wmctrl -r PimoWallpaper -b add,undecorated 2>/dev/null || true

# ---- one run per language

run() { # language suffix
    local lang="$1" suffix="$2" data="$tmp/$2"
    mkdir -p "$data/data/Pimo/Note" "$data/config" "$data/run"
    chmod 700 "$data/run"
    cat >"$data/data/Pimo/Note/config.ini" <<EOF
[config]
Language=$lang
InsertDateAuto=1
InsertDateFormat=mm.dd hh:mm
[General]
ShowNotesOnDesk=1
ShowHideNoteHint=0
ShowNoTrayHint=0
EOF
    PYTHONPATH="$root/scripts" python3 - "$data/data/Pimo/Note/orvalet.mdb" "$suffix" <<'EOF'
import sys
from notestore_seed import write_store

EN = [
    # (text, colour, x, y, w, h, list style); the note marked SHOW is the one shown
    ("SHOW\nWeekend\nWater the plants\nPay the electricity bill\nBook the train to Leeds\n"
     "Call Mum", 0, 500, 400, 270, 160, 1),
    ("Team meeting\nThursday 10:30, room 2.14\nBring the Q3 figures", 1, 120, 140, 260, 110, 0),
    ("Dentist\nCheck-up on 14 March, 9:15", 2, 1380, 170, 240, 100, 0),
    ("Ideas for the garden\nTomatoes by the wall\nA bench under the apple tree",
     3, 1300, 740, 260, 120, 0),
]
ZH = [
    ("SHOW\n周末\n给花浇水\n交电费\n订去杭州的火车票\n给妈妈打电话", 0, 500, 400, 270, 160, 1),
    ("团队例会\n周四 10:30，2.14 会议室\n带上第三季度数据", 1, 120, 140, 260, 110, 0),
    ("看牙医\n3月14日 9:15 复查", 2, 1380, 170, 240, 100, 0),
    ("花园的打算\n墙边种番茄\n苹果树下放一张长椅", 3, 1300, 740, 260, 120, 0),
]
notes = ZH if sys.argv[2] == "zh" else EN
write_store(sys.argv[1], [
    dict(mynote=t, bgcolorindex=c, form_x=x, form_y=y, form_w=w, form_h=h, showaslist=l,
         fontcolor=3355443, form_trans=235)
    for (t, c, x, y, w, h, l) in notes])
EOF
    XDG_DATA_HOME="$data/data" XDG_CONFIG_HOME="$data/config" XDG_RUNTIME_DIR="$data/run" \
        QT_QPA_PLATFORM=xcb "$tool" "$out" "$suffix" 2>"$data/err.log" ||
        die "the $lang pictures failed: $(tail -5 "$data/err.log")"
}

run English en
run Chinese zh
