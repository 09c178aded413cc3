#!/usr/bin/env bash
# Memory of the app as a user drives it: the control window alone for 10 s
# (idle), then each effect launched from its button on the Effects tab, shown
# for 6 s and closed with Esc, and at the end the resident memory after all
# twelve. Runs on a display of its own (Xvfb, 1920 x 1080) and clicks with
# XTest, at the button positions of the control window's default layout.
# Prints VmRSS in MB: idle, each effect shown and after it closed, after all
# twelve, and the high-water mark.
#
#   bench/launch_rss.sh [--folder DIR] [--count N] [--megapixels MIN-MAX]
#                       (defaults: 40 photos of 12-24 MP made by orbelin-samples)
#   ORBELIN_BENCH_BIN=PATH runs another build of the app (an older one, to compare).
set -euo pipefail
cd "$(dirname "$0")/.."
FOLDER=""
COUNT=40
MEGAPIXELS=12-24
while [ $# -gt 0 ]; do
  case "$1" in
    --folder) FOLDER="$2"; shift 2 ;;
    --count) COUNT="$2"; shift 2 ;;
    --megapixels) MEGAPIXELS="$2"; shift 2 ;;
    *) echo "launch_rss.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
BIN="${ORBELIN_BENCH_BIN:-build/bin/orbelin}"
. bench/own_display.sh
bench_setup launch_rss.sh "$FOLDER" "$COUNT" "$MEGAPIXELS"
export DISPLAY="$display"

QT_QPA_PLATFORM=xcb "$BIN" --folder "$PHOTOS" >/dev/null 2>&1 &
app=$!
sleep 10
echo "idle rss=$(rss_mb)"
xtest click 180 13 # the Effects tab
sleep 1
for i in "${!effect_names[@]}"; do
  xtest click 60 "${effect_ys[$i]}"
  sleep 6
  shown=$(rss_mb)
  xtest key Escape
  sleep 1
  echo "${effect_names[$i]} shown=$shown closed=$(rss_mb)"
done
sleep 3
echo "after_all rss=$(rss_mb) hwm=$(awk '/^VmHWM:/ { printf "%.0f", $2 / 1024 }' "/proc/$app/status")"
