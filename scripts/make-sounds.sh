#!/usr/bin/env bash
# Makes the eight alarm sounds in sound/ from synthesised tones and noise.
# Needs sox and lame (Debian packages sox and lame); the mp3 files are
# committed, so neither is needed to build or run the program.
# Every run writes the same bytes: sox runs in repeatable mode without dither.
#
# Each sound starts and ends in silence (short fades) because the alert window
# plays it again and again. Each is normalised to a -3 dBFS peak; the pure
# high tones (beeps, whistles, chirps) are then turned down so that all eight
# sound about equally loud. Encoded mono at 22.05 kHz, 40 kbit/s.
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in sox lame; do
  command -v "$tool" >/dev/null || {
    echo "make-sounds.sh: $tool is missing (apt-get install sox lame)" >&2
    exit 1
  }
done

WORK_RATE=44100
OUT_RATE=22050
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Intermediate files are 32-bit float so that sums and effects never clip.
FMT=(-r "$WORK_RATE" -c 1 -b 32 -e floating-point)
sx() { sox -R -D -V1 "$@"; }

# tone OUT SECONDS WAVE FREQ [EFFECTS...]: one tone, 6 dB below full scale.
tone() {
  local out=$1 len=$2 wave=$3 freq=$4
  shift 4
  sx -n "${FMT[@]}" "$out" synth "$len" "$wave" "$freq" gain -6 "$@"
}

# partial OUT SECONDS FREQ GAIN_DB: one decaying partial of a struck bell.
partial() {
  sx -n "${FMT[@]}" "$1" synth "$2" sine "$3" gain "$4" fade h 0.006 fade l 0 "$2" "$2"
}

# bell OUT SECONDS FREQ: a struck bell from inharmonic partials, the higher
# ones dying away sooner, like a real bell.
bell() {
  local out=$1 len=$2 f=$3 i=0 parts=()
  local ratios=(0.5 1 1.19 1.5 2 2.51 2.99 4.07)
  local gains=(-14 -6 -10 -14 -9 -17 -19 -24)
  local lens=(1 0.9 0.7 0.6 0.55 0.4 0.3 0.2)
  for i in "${!ratios[@]}"; do
    partial "$tmp/bp$i.wav" "$(echo "$len * ${lens[$i]}" | bc -l)" \
      "$(echo "$f * ${ratios[$i]}" | bc -l)" "${gains[$i]}"
    sx "$tmp/bp$i.wav" "$tmp/bq$i.wav" pad 0 "$(echo "$len - $len * ${lens[$i]}" | bc -l)"
    parts+=(-v 1 "$tmp/bq$i.wav")
  done
  sx -m "${parts[@]}" "$out"
}

# place OUT LENGTH {START FILE}...: mixes short pieces at the given times.
place() {
  local out=$1 len=$2 n=0 parts=()
  shift 2
  while [ $# -gt 0 ]; do
    sx "$2" "$tmp/pl$n.wav" pad "$1" 0 trim 0 "$len"
    sx "$tmp/pl$n.wav" "$tmp/pm$n.wav" pad 0 "$len" trim 0 "$len"
    parts+=(-v 1 "$tmp/pm$n.wav")
    n=$((n + 1))
    shift 2
  done
  if [ "$n" -eq 1 ]; then cp "$tmp/pm0.wav" "$out"; else sx -m "${parts[@]}" "$out"; fi
}

# finish NAME TRIM_DB: fades the ends, sets the peak to -3 dBFS less TRIM_DB and
# encodes sound/NAME.mp3.
finish() {
  local name=$1 trim=$2
  local len
  len=$(soxi -D "$tmp/$name.wav")
  sx "$tmp/$name.wav" -r "$OUT_RATE" -b 16 "$tmp/$name.out.wav" \
    highpass 80 fade h 0.01 "$len" 0.08 pad 0 0.05 gain -n -3 gain "-$trim" rate -v "$OUT_RATE"
  lame --quiet --noreplaygain -m m -b 40 --cbr -q 2 \
    --tt "$name" --ta "Pimo Note" --tl "Pimo Note alarm sounds" \
    "$tmp/$name.out.wav" "sound/$name.mp3"
}

mkdir -p sound

# Alarm sound: a small alarm-clock bell rung by its hammer in two bursts. The
# partials ring on; an 18 Hz trapezoid gives each hammer blow a quick rise and
# a decay.
sx -n "${FMT[@]}" "$tmp/ar.wav" synth 0.8 sine 1480 sine 1761 sine 2220 sine 2960 \
  sine 3715 sine 4425 remix 1v0.5,2v0.3,3v0.2,4v0.25,5v0.12,6v0.08 \
  synth trapezium amod 18 0 0 4 30 96 fade h 0.02 0.8 0.15
place "$tmp/a1.wav" 1.95 0 "$tmp/ar.wav" 1.0 "$tmp/ar.wav"
sx "$tmp/a1.wav" "$tmp/Alarm sound.wav" reverb 25 50 30
finish "Alarm sound" 0

# Vireo call: three short whistled phrases of quick up and down slurs.
syl() { tone "$1" "$2" sine "$3" fade h "$(echo "$2 * 0.3" | bc -l)" "$2" "$(echo "$2 * 0.4" | bc -l)"; }
syl "$tmp/v1.wav" 0.09 2700-3900
syl "$tmp/v2.wav" 0.07 4100-3000
syl "$tmp/v3.wav" 0.10 3400:2900
syl "$tmp/v4.wav" 0.08 3800-2800
syl "$tmp/v5.wav" 0.12 2600:4300
syl "$tmp/v6.wav" 0.06 3500-3900
syl "$tmp/v7.wav" 0.09 4000:2700
place "$tmp/v.wav" 1.9 \
  0.05 "$tmp/v1.wav" 0.16 "$tmp/v2.wav" 0.25 "$tmp/v3.wav" \
  0.75 "$tmp/v4.wav" 0.85 "$tmp/v5.wav" \
  1.35 "$tmp/v6.wav" 1.43 "$tmp/v7.wav"
sx "$tmp/v.wav" "$tmp/Vireo call.wav" reverb 30 60 60
finish "Vireo call" 5

# Cricket call: chirps of four quick pulses, a second cricket further away.
tone "$tmp/cp.wav" 0.014 sine 4300 fade h 0.004 0.014 0.006
place "$tmp/c1.wav" 0.1 0 "$tmp/cp.wav" 0.022 "$tmp/cp.wav" 0.044 "$tmp/cp.wav" 0.066 "$tmp/cp.wav"
tone "$tmp/cq.wav" 0.012 sine 4050 fade h 0.004 0.012 0.005 gain -10
place "$tmp/c2.wav" 0.08 0 "$tmp/cq.wav" 0.02 "$tmp/cq.wav" 0.04 "$tmp/cq.wav"
place "$tmp/c.wav" 2.2 \
  0.05 "$tmp/c1.wav" 0.39 "$tmp/c1.wav" 0.73 "$tmp/c1.wav" 1.07 "$tmp/c1.wav" 1.41 "$tmp/c1.wav" 1.75 "$tmp/c1.wav" \
  0.22 "$tmp/c2.wav" 0.56 "$tmp/c2.wav" 0.90 "$tmp/c2.wav" 1.24 "$tmp/c2.wav" 1.58 "$tmp/c2.wav" 1.92 "$tmp/c2.wav"
sx "$tmp/c.wav" "$tmp/Cricket call.wav" reverb 20 50 80
finish "Cricket call" 3

# harmonics OUT SECONDS FREQ G1..G8: a band-limited tone of eight harmonics
# with the given linear gains, the base of the voiced calls.
harmonics() {
  local out=$1 len=$2 f=$3
  shift 3
  local specs=() mix="" i
  for i in 1 2 3 4 5 6 7 8; do
    specs+=(sine "$((f * i))")
    mix+="${mix:+,}${i}v$1"
    shift
  done
  sx -n -r "$WORK_RATE" -c 8 -b 32 -e floating-point "$tmp/h8.wav" synth "$len" "${specs[@]}"
  sx "$tmp/h8.wav" -c 1 "$out" remix "$mix" gain -3
}

# Meow: a voiced call that rises and falls, bright at first and darker at the end.
harmonics "$tmp/m.wav" 1.1 470 0.5 0.6 0.45 0.3 0.22 0.15 0.1 0.06
sx "$tmp/m.wav" "$tmp/mb.wav" fade h 0.04 pad 0.05 0 bend 0.07,500,0.22 0.1,-750,0.55 trim 0.05 \
  lowpass 5000 tremolo 5.5 12
sx "$tmp/mb.wav" "$tmp/m1.wav" equalizer 2300 1.2q 6 fade t 0.12 1.1 0.8
sx "$tmp/mb.wav" "$tmp/m2.wav" lowpass 1300 equalizer 800 1q 4 fade t 0.5 1.1 0.5
sx -m "$tmp/m1.wav" "$tmp/m2.wav" "$tmp/m3.wav" pad 0.05 0.25
sx "$tmp/m3.wav" "$tmp/Meow.wav" reverb 15 50 30
finish "Meow" 0

# Sea gull: a long call and three short ones over a soft surf.
harmonics "$tmp/g.wav" 0.42 780 0.35 0.6 0.5 0.35 0.25 0.15 0.1 0.05
sx "$tmp/g.wav" "$tmp/gl.wav" fade h 0.02 pad 0.05 0 bend 0.05,450,0.06 0.02,-850,0.3 trim 0.05 \
  lowpass 5500 tremolo 38 25 fade h 0.02 0.42 0.15
sx "$tmp/gl.wav" "$tmp/gs.wav" trim 0 0.26 fade h 0.01 0.26 0.1
place "$tmp/gc.wav" 2.3 0.1 "$tmp/gl.wav" 0.72 "$tmp/gs.wav" 1.08 "$tmp/gs.wav" 1.44 "$tmp/gs.wav"
sx -n "${FMT[@]}" "$tmp/gw.wav" synth 2.3 brownnoise lowpass 700 gain -26 fade q 0.9 2.3 1.2
sx -m "$tmp/gc.wav" "$tmp/gw.wav" "$tmp/g2.wav"
sx "$tmp/g2.wav" "$tmp/Sea gull.wav" reverb 20 60 50
finish "Sea gull" 0

# The stream water: rushing water and rising bubbles at uneven times.
sx -n "${FMT[@]}" "$tmp/sn.wav" synth 2.6 pinknoise bandpass 1200 2o gain -14 tremolo 3.1 35
bubble() { tone "$1" "$2" sine "$3" fade h 0.004 "$2" "$(echo "$2 * 0.7" | bc -l)"; }
bubble "$tmp/b1.wav" 0.045 650:1250
bubble "$tmp/b2.wav" 0.035 900:1600
bubble "$tmp/b3.wav" 0.05 520:980
bubble "$tmp/b4.wav" 0.03 1200:2000
bubble "$tmp/b5.wav" 0.04 760:1400
place "$tmp/sb.wav" 2.6 \
  0.12 "$tmp/b1.wav" 0.27 "$tmp/b4.wav" 0.36 "$tmp/b3.wav" 0.55 "$tmp/b2.wav" 0.63 "$tmp/b5.wav" \
  0.81 "$tmp/b1.wav" 0.98 "$tmp/b3.wav" 1.05 "$tmp/b4.wav" 1.22 "$tmp/b2.wav" 1.40 "$tmp/b5.wav" \
  1.47 "$tmp/b1.wav" 1.66 "$tmp/b4.wav" 1.80 "$tmp/b3.wav" 1.93 "$tmp/b2.wav" 2.08 "$tmp/b5.wav" \
  2.17 "$tmp/b1.wav" 2.31 "$tmp/b3.wav"
sx -m "$tmp/sn.wav" -v 0.5 "$tmp/sb.wav" "$tmp/s2.wav"
sx "$tmp/s2.wav" "$tmp/The stream water.wav" reverb 40 60 50 fade q 0.3 2.6 0.5
finish "The stream water" 0

# School bell rings: a hand bell swung four times, each stroke ringing on.
bell "$tmp/sbell.wav" 2.4 988
sx "$tmp/sbell.wav" "$tmp/sbell2.wav" gain -4
place "$tmp/sc.wav" 2.6 0 "$tmp/sbell.wav" 0.38 "$tmp/sbell2.wav" 0.76 "$tmp/sbell.wav" \
  1.14 "$tmp/sbell2.wav"
sx "$tmp/sc.wav" "$tmp/School bell rings.wav" reverb 40 50 70 fade 0 2.6 0.9
finish "School bell rings" 0

# Electronic alarm: two groups of four short beeps.
sx -n "${FMT[@]}" "$tmp/eb.wav" synth 0.07 sine 1976 sine 5928 \
  remix 1v0.8,2v0.05 fade h 0.005 0.07 0.01
place "$tmp/eg.wav" 0.5 0 "$tmp/eb.wav" 0.13 "$tmp/eb.wav" 0.26 "$tmp/eb.wav" 0.39 "$tmp/eb.wav"
place "$tmp/Electronic alarm.wav" 1.5 0.05 "$tmp/eg.wav" 0.85 "$tmp/eg.wav"
finish "Electronic alarm" 7
