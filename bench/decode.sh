#!/usr/bin/env bash
# One effect over large photos in real time: decoding ahead on worker threads
# against decoding on the UI thread, in one run. Prints both runs' figures and
# their ratios (prefetch / sync). longest_wait_ms is the longest the show stood
# still waiting for photos at once after its launch (all waits between two
# frames added up); launch_wait_ms is that of the launch itself.
#
#   bench/decode.sh [--busy N] [effect] [seconds] [WxH] [snapshot options...]
#   --busy N: N busy processes run beside both runs (other work on the machine).
#   (default spiral 60 1920x1080; e.g. --adaptive; needs a build in build/)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/busy.sh
BUSY=0
if [ "${1:-}" = "--busy" ]; then BUSY="$2"; shift 2; fi
EFFECT="${1:-spiral}"
SECONDS_RUN="${2:-60}"
SIZE="${3:-1920x1080}"
shift 3 2>/dev/null || shift $#
EXTRA=("$@")
work="$(mktemp -d)"
trap 'stop_busy; rm -rf "$work"' EXIT
start_busy "$BUSY"
PHOTOS="${ORBELIN_BENCH_PHOTOS:-$work/photos}" # a folder to reuse between runs
[ -d "$PHOTOS" ] || build/bin/orbelin-samples --out "$PHOTOS" --count 60 --megapixels 12-24 --seed 5 >/dev/null 2>&1
run() {
  build/bin/orbelin-snapshot --effect "$EFFECT" --folder "$PHOTOS" --seconds "$SECONDS_RUN" \
    --every "$SECONDS_RUN" --out "$work/$1" --seed 1 --size "$SIZE" --realtime "${EXTRA[@]}" "${@:2}" >/dev/null 2>&1
}
run prefetch
run sync --sync-decode
python3 - "$work" "$EFFECT" <<'PY'
import json, sys
w = sys.argv[1]
p = json.load(open(f"{w}/prefetch/stats.json")); s = json.load(open(f"{w}/sync/stats.json"))
keys = ["launch_wait_ms", "longest_wait_ms", "longest_stall_ms", "longest_hold_ms", "frame_ms_p50", "frame_ms_p99", "frame_ms_max",
        "photos_loaded", "peak_rss_mb", "scene_objects_peak"]
print(f"{sys.argv[2]:18}{'prefetch':>12}{'sync':>12}{'ratio':>9}")
for k in keys:
    r = p[k] / s[k] if s[k] else float('nan')
    print(f"{k:18}{p[k]:12.1f}{s[k]:12.1f}{r:9.3f}")
PY
