#!/usr/bin/env bash
# Takes the README pictures of the update window, in English and in Chinese:
# publishes a small signed update folder on a local web server, puts the
# updater into a throw-away program folder that points at it, starts it on a
# virtual screen with each language and saves its window.
#
# Usage: scripts/update-screenshot.sh [program [output folder]]
#   program        defaults to build/bin/update (builds nothing itself)
#   output folder  defaults to docs/ (update-en.png, update-zh.png)
#
# Needs Xvfb, xdotool, ImageMagick (import), python3 and openssl.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
prog="${1:-$root/build/bin/update}"
out="${2:-$root/docs}"

die() {
    echo "update-screenshot.sh: $*" >&2
    exit 1
}

[ -f "$prog" ] && [ -x "$prog" ] ||
    die "program '$prog' is missing or not executable; build it first (cmake --build build --target update)"
for tool in Xvfb xdotool import python3 openssl; do
    command -v "$tool" >/dev/null || die "'$tool' is not installed"
done
mkdir -p "$out"
out="$(cd "$out" && pwd)"

tmp="$(mktemp -d "${TMPDIR:-/tmp}/pimo-update-shot.XXXXXX")"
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

# ---- the update folder on a local web server

mkdir -p "$tmp/site/update" "$tmp/app" "$tmp/temp"
md5() { printf '%s' "$1" | md5sum | cut -d' ' -f1; }
entry() { # srcFile version size content
    printf '  <FILE><srcFile>%s</srcFile><DestFile>%s</DestFile><FileVersion>%s</FileVersion>' "$1" "$1" "$2"
    printf '<FileSize>%s</FileSize><SlientUpdate>N</SlientUpdate><AutoRun>N</AutoRun>' "$3"
    printf '<MD5Value>%s</MD5Value></FILE>\n' "$(md5 "$4")"
}
{
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<FILELIST FileCount="6" PackVersion="216" UpdateSilent="N" NecessaryUpdate="N">'
    entry orvalet 2.1.0.16 "3.42 MB" "note program 2.1.0.16"
    entry update 2.1.0.16 "1.18 MB" "updater 2.1.0.16"
    entry languages/English.lng 2.1.0.16 "14 KB" "english texts"
    entry languages/Chinese.lng 2.1.0.16 "13 KB" "chinese texts"
    entry sound/Meow.mp3 1.0.0.2 "9 KB" "meow"
    entry sound/Birdsong.mp3 1.0.0.1 "11 KB" "birdsong"
    echo '</FILELIST>'
} >"$tmp/site/update/filever.xml"
{
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<FILELIST FileCount="5" PackVersion="215">'
    entry orvalet 2.1.0.15 "3.40 MB" "note program 2.1.0.15"
    entry update 2.1.0.15 "1.17 MB" "updater 2.1.0.15"
    entry languages/English.lng 2.1.0.15 "14 KB" "english texts"
    entry languages/Chinese.lng 2.1.0.15 "13 KB" "chinese texts"
    entry sound/Meow.mp3 1.0.0.1 "9 KB" "meow"
    echo '</FILELIST>'
} >"$tmp/app/filever.xml"
pubkey="$("$root/scripts/sign-manifest.sh" --new-key "$tmp/key.pem")"
"$root/scripts/sign-manifest.sh" "$tmp/key.pem" "$tmp/site/update/filever.xml" >/dev/null

python3 -u -m http.server --bind 127.0.0.1 --directory "$tmp/site" 0 >"$tmp/http.log" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 100); do
    port="$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$tmp/http.log" | head -n1)"
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || die "the web server did not start: $(cat "$tmp/http.log")"

cp "$prog" "$tmp/app/update"
cat >"$tmp/app/update.ini" <<INI
[Update]
UpdateRoot=http://127.0.0.1:$port/update/
VersionFile=http://127.0.0.1:$port/update/filever.xml
IgnoreVersion=
PublicKey=$pubkey
INI

# ---- the virtual screen

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    grep -q . "$tmp/display" 2>/dev/null && break
    sleep 0.1
done
grep -q . "$tmp/display" || die "Xvfb did not start: $(tail -3 "$tmp/xvfb.log")"
export DISPLAY=":$(head -n1 "$tmp/display")"
unset WAYLAND_DISPLAY

shot() { # locale picture
    TMPDIR="$tmp/temp" LANG="$1" LC_ALL="$1" QT_QPA_PLATFORM=xcb \
        "$tmp/app/update" "Pimo Note" >"$tmp/update.log" 2>&1 &
    local pid=$!
    local win=""
    for _ in $(seq 150); do
        win="$(xdotool search --onlyvisible --name '^Auto Update$' 2>/dev/null | head -n1 || true)"
        [ -n "$win" ] && break
        kill -0 "$pid" 2>/dev/null || die "the updater ended without its window: $(cat "$tmp/update.log")"
        sleep 0.1
    done
    [ -n "$win" ] || die "the update window did not show"
    sleep 1
    import -window "$win" "$2"
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "update-screenshot.sh: $2"
}

shot en_US.UTF-8 "$out/update-en.png"
shot zh_CN.UTF-8 "$out/update-zh.png"
