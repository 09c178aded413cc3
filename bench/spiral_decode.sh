#!/usr/bin/env bash
# Spiral over large photos in real time: decoding ahead on worker threads
# against decoding on the UI thread, in one run. Prints both runs' longest
# hold and frame times, and their ratios (prefetch / sync).
#
#   bench/spiral_decode.sh [seconds]      (default 60; needs a build in build/)
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_RUN="${1:-60}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
build/bin/orbelin-samples --out "$work/photos" --count 16 --megapixels 12-24 --seed 5 >/dev/null 2>&1
run() {
  build/bin/orbelin-snapshot --effect spiral --folder "$work/photos" --seconds "$SECONDS_RUN" \
    --every "$SECONDS_RUN" --out "$work/$1" --seed 1 --realtime "${@:2}" >/dev/null 2>&1
}
run prefetch
run sync --sync-decode
python3 - "$work" <<'PY'
import json, sys
w = sys.argv[1]
p = json.load(open(f"{w}/prefetch/stats.json")); s = json.load(open(f"{w}/sync/stats.json"))
keys = ["longest_hold_ms", "holds_ms_total", "frame_ms_p50", "frame_ms_p99", "frame_ms_max", "photos_loaded", "peak_rss_mb"]
print(f"{'':18}{'prefetch':>12}{'sync':>12}{'ratio':>9}")
for k in keys:
    r = p[k] / s[k] if s[k] else float('nan')
    print(f"{k:18}{p[k]:12.1f}{s[k]:12.1f}{r:9.3f}")
PY
