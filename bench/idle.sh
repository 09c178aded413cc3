#!/usr/bin/env bash
# What the app costs while nobody watches a show: the control window open, no
# effect shown. Counts the UI thread's wake-ups a second (its context
# switches, from /proc) and the process's CPU (% of one core) over a window
# of time, twice: after start (no effect launched yet), and after every
# effect was launched from its button, shown for a few seconds and closed
# with Esc (their scenes stay, hidden). Runs on a display of its own (Xvfb,
# 1920 x 1080).
#
#   bench/idle.sh [--seconds S] [--settle S] [--folder DIR] [--count N]
#                 (defaults: measure 30 s, after 30 s at start and 10 s after
#                 the last close; 12 photos of 12-24 MP made by orbelin-samples)
#   ORBELIN_BENCH_BIN=PATH runs another build of the app (an older one, to compare).
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_MEASURED=30
SETTLE=30
FOLDER=""
COUNT=12
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) SECONDS_MEASURED="$2"; shift 2 ;;
    --settle) SETTLE="$2"; shift 2 ;;
    --folder) FOLDER="$2"; shift 2 ;;
    --count) COUNT="$2"; shift 2 ;;
    *) echo "idle.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
BIN="${ORBELIN_BENCH_BIN:-build/bin/orbelin}"
. bench/own_display.sh
bench_setup idle.sh "$FOLDER" "$COUNT" 12-24
export DISPLAY="$display"

# The UI thread is the process's first: its task id is the process id.
switches() {
  awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { n += $2 } END { print n }' "/proc/$app/task/$app/status"
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }
measure() {
  local label="$1" s0 c0 s1 c1 hz
  hz=$(getconf CLK_TCK)
  s0=$(switches)
  c0=$(cpu_ticks)
  sleep "$SECONDS_MEASURED"
  s1=$(switches)
  c1=$(cpu_ticks)
  awk -v l="$label" -v s="$((s1 - s0))" -v c="$((c1 - c0))" -v t="$SECONDS_MEASURED" -v hz="$hz" \
    'BEGIN { printf "%s wakeups_per_s=%.1f cpu_pct=%.2f\n", l, s / t, 100 * c / hz / t }'
}

QT_QPA_PLATFORM=xcb "$BIN" --folder "$PHOTOS" >/dev/null 2>&1 &
app=$!
sleep "$SETTLE"
measure "idle_after_start"
xtest click 180 13 # the Effects tab
sleep 1
for i in "${!effect_names[@]}"; do
  xtest click 60 "${effect_ys[$i]}"
  sleep 4
  xtest key Escape
  sleep 1
done
sleep 10
measure "idle_after_twelve"
