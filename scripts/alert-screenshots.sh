#!/usr/bin/env bash
# Takes the README pictures of the reminder windows, in English and in
# Chinese: the alert set-up dialog, the weekday dialog, the alert window, the
# alert of a reminder missed while the program was not running, and an audio
# and a handwritten note with their controls. Each
# language runs on a virtual screen with the matching system locale, so the
# sound names follow the system's language as in the program.
#
# Usage: scripts/alert-screenshots.sh [tool [output folder]]
#   tool           defaults to build/tools/pimo_alertshots (builds nothing itself;
#                  cmake --build build --target pimo_alertshots)
#   output folder  defaults to docs/
#
# Needs xvfb-run and the Chinese font of scripts/deps.sh.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
tool="${1:-$root/build/tools/pimo_alertshots}"
out="${2:-$root/docs}"

die() {
    echo "alert-screenshots.sh: $*" >&2
    exit 1
}

[ -f "$tool" ] && [ -x "$tool" ] ||
    die "'$tool' is missing or not executable; build it first (cmake --build build --target pimo_alertshots)"
command -v xvfb-run >/dev/null || die "'xvfb-run' is not installed"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

tmp="$(mktemp -d "${TMPDIR:-/tmp}/pimo-alert-shots.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/data" "$tmp/config" "$tmp/run"
chmod 700 "$tmp/run"

shot() { # locale language suffix
    LANG="$1" LC_ALL="$1" QT_QPA_PLATFORM=xcb \
        XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/run" \
        xvfb-run -a -s "-screen 0 1280x800x24" "$tool" "$2" "$out" "$3"
}

shot en_US.UTF-8 English en
shot zh_CN.UTF-8 Chinese zh
