#!/usr/bin/env bash
# Hours of running: each effect for 8 hours of program time in fast mode (the
# snapshot tool, no pacing) on a generated tree of photos in nested folders,
# with the figures taken at 1 h and at 8 h. Both must stay flat: the 8 h
# figure within 10% of the 1 h one.
#
#   bench/soak.sh [hours] [effect ...]    (default 8, all twelve; needs a build in build/)
set -euo pipefail
cd "$(dirname "$0")/.."
HOURS="${1:-8}"
shift || true
EFFECTS=("$@")
if [ ${#EFFECTS[@]} -eq 0 ]; then
  EFFECTS=(logo pages sheet spiral top side space wall close folding books wheel)
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A tree of photos in a few nested folders. They are small (0.5-1 MP) so that
# eight hours of program time, with every photo decoded, take minutes.
for d in 2025/01 2025/02/party 2026/holiday "2026/holiday/day two"; do
  build/bin/orbelin-samples --out "$work/tree/$d" --count 15 --megapixels 0.5-1 --seed "${#d}" >/dev/null 2>&1
done

printf '%-9s %12s %12s %8s %14s %14s %8s\n' effect rss_1h_mb "rss_${HOURS}h_mb" ratio objects_1h "objects_${HOURS}h" ratio
for effect in "${EFFECTS[@]}"; do
  build/bin/orbelin-snapshot --effect "$effect" --folder "$work/tree" --seconds $((HOURS * 3600)) \
    --every 600 --checkpoints 3600 --out "$work/$effect" --seed 1 --size 640x360 >/dev/null 2>&1 || true
  python3 - "$work/$effect/stats.json" "$effect" "$HOURS" <<'PY'
import json, sys
try:
    s = json.load(open(sys.argv[1]))
except Exception:
    print(f"{sys.argv[2]:9} (no figures: the run failed)")
    sys.exit(0)
cps = s.get("checkpoints", [])
first, last = cps[0], cps[-1]
r1 = last["peak_rss_mb"] / first["peak_rss_mb"] if first["peak_rss_mb"] else float("nan")
o1 = last["scene_objects_peak"] / first["scene_objects_peak"] if first["scene_objects_peak"] else float("nan")
print(f"{sys.argv[2]:9} {first['peak_rss_mb']:12.1f} {last['peak_rss_mb']:12.1f} {r1:8.3f} "
      f"{first['scene_objects_peak']:14d} {last['scene_objects_peak']:14d} {o1:8.3f}")
PY
done
