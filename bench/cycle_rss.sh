#!/usr/bin/env bash
# Memory of the screensaver over a long run of effects in turn: runs
# `orbelin --screensaver --cycle` on a folder of real-sized photos (made by
# orbelin-samples) full screen at 1920 x 1080 under Xvfb, prints its resident
# memory (VmRSS) every minute, and at the end the ratio of the last figure to
# the one after the first full round of twelve effects (twelve turns of the
# cycle). A show that levels off ends near 1.0.
#
#   bench/cycle_rss.sh [--minutes M] [--cycle SECONDS] [--folder DIR] [--count N] [--megapixels MIN-MAX]
#                      [--window]          (defaults: 60 minutes, 3 s, 75 photos of 12-24 MP, on the root window)
#   --folder DIR: photos to show instead of made-up ones (kept as they are).
#   --window: the show in a window of its own instead of the root window (-root).
#   ORBELIN_BENCH_BIN=PATH runs another build of the app (an older one, to compare).
set -euo pipefail
cd "$(dirname "$0")/.."
MINUTES=60
CYCLE=3
FOLDER=""
COUNT=75
MEGAPIXELS=12-24
ROOT=(-root)
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) MINUTES="$2"; shift 2 ;;
    --cycle) CYCLE="$2"; shift 2 ;;
    --folder) FOLDER="$2"; shift 2 ;;
    --count) COUNT="$2"; shift 2 ;;
    --megapixels) MEGAPIXELS="$2"; shift 2 ;;
    --window) ROOT=(); shift ;;
    *) echo "cycle_rss.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
BIN="${ORBELIN_BENCH_BIN:-build/bin/orbelin}"
. bench/own_display.sh
bench_setup cycle_rss.sh "$FOLDER" "$COUNT" "$MEGAPIXELS"
FOLDER="$PHOTOS"

cycle_minutes="$(python3 -c "print($CYCLE / 60)")"
DISPLAY="$display" QT_QPA_PLATFORM=xcb "$BIN" --screensaver --cycle "$cycle_minutes" --folder "$FOLDER" "${ROOT[@]}" \
  >/dev/null 2>&1 &
app=$!

echo "cycle ${CYCLE} s, ${MINUTES} min, $(find "$FOLDER" -iname '*.jpg' | wc -l) photos, $BIN"
printf '%8s %10s\n' minute rss_mb
start=$(date +%s)
round_s="$(python3 -c "print(round(12 * $CYCLE))")"
round_rss=""
next_minute=1
end=$((start + MINUTES * 60))
while [ "$(date +%s)" -lt "$end" ]; do
  sleep 1
  if ! kill -0 "$app" 2>/dev/null; then
    echo "cycle_rss.sh: the app ended early" >&2
    app=""
    exit 1
  fi
  elapsed=$(($(date +%s) - start))
  if [ -z "$round_rss" ] && [ "$elapsed" -ge "$round_s" ]; then
    round_rss="$(rss_mb)"
    printf '%8s %10s   (after the first round of twelve, %s s)\n' "-" "$round_rss" "$round_s"
  fi
  if [ "$elapsed" -ge $((next_minute * 60)) ]; then
    printf '%8d %10s\n' "$next_minute" "$(rss_mb)"
    next_minute=$((next_minute + 1))
  fi
done
last="$(rss_mb)"
python3 -c "print(f'rss after the first round {$round_rss} MB, at the end {$last} MB, ratio {$last / $round_rss:.2f}')"
