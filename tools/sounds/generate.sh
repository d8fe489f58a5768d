#!/usr/bin/env bash
# Writes the thirteen interface sounds into share/sorvel/Sounds as 16-bit mono CAF at 48 kHz:
# short, soft and quiet (peaks near -12 dBFS before the players' own volume). Run by hand with
# sox installed; the files are committed.
set -euo pipefail
out="$(cd "$(dirname "$0")/../.." && pwd)/share/sorvel/Sounds"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

format=(-r 48000 -c 1 -b 16 -e signed-integer)

# tone <file> <seconds> <frequency or sweep a-b> [fade out seconds]
tone() {
  local seconds="$2" fadeout="${4:-$2}"
  sox -n "${format[@]}" "$1" synth "$seconds" sine "$3" fade h 0.004 "$seconds" "$fadeout" vol 0.5
}
# chord <file> <seconds> <frequency> <frequency>: two sines mixed into one channel
chord() {
  sox -n -r 48000 -c 2 -b 16 -e signed-integer "$work/chord.wav" synth "$2" sine "$3" sine "$4" \
    fade h 0.06 "$2" "$2" vol 0.5
  sox "$work/chord.wav" "${format[@]}" "$1" remix 1,2
}
# tick <file> <frequency>: a very short click with a quick decay
tick() {
  sox -n "${format[@]}" "$1" synth 0.04 sine "$2" fade q 0.0005 0.04 0.037 vol 0.5
}
# finish <name> <file>...: joins the pieces, sets the level and writes <name>.caf
finish() {
  local name="$1"
  shift
  sox "$@" "${format[@]}" -t caf "$out/$name.caf" gain -n -12
}

tone "$work/a.wav" 0.09 587 0.07; tone "$work/b.wav" 0.16 880 0.14
finish event_open "$work/a.wav" "$work/b.wav"
tone "$work/a.wav" 0.09 880 0.07; tone "$work/b.wav" 0.16 587 0.14
finish event_close "$work/a.wav" "$work/b.wav"
sox -n "${format[@]}" "$work/a.wav" synth 0.035 sine 1800 fade q 0.001 0.035 0.032 vol 0.5
finish tap_click "$work/a.wav"
tone "$work/a.wav" 0.07 1200-2400 0.05
finish tap_chirp "$work/a.wav"
tone "$work/a.wav" 0.12 600-1100 0.1
finish swipe_right "$work/a.wav"
tone "$work/a.wav" 0.12 1100-600 0.1
finish swipe_left "$work/a.wav"
chord "$work/a.wav" 0.35 523 784
finish themes_float "$work/a.wav"
sox -n "${format[@]}" "$work/a.wav" synth 0.05 sine 1000 fade q 0.001 0.05 0.046 vol 0.5
finish tok "$work/a.wav"
tone "$work/a.wav" 0.14 988 0.12; tone "$work/b.wav" 0.26 1319 0.24
finish balink "$work/a.wav" "$work/b.wav"
tone "$work/a.wav" 0.2 440-220 0.15
finish event_delete "$work/a.wav"
tick "$work/a.wav" 3000
finish timeline_scroll_down "$work/a.wav"
tick "$work/a.wav" 3600
finish timeline_scroll_up "$work/a.wav"
tone "$work/a.wav" 0.18 500-1000 0.12
finish timeline_day_open "$work/a.wav"

ls -l "$out"
