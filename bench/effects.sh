#!/usr/bin/env bash
# Every effect in the app itself, full screen at 1920 x 1080 (under Xvfb when
# there is no display), on generated 12-24 MP photos, baseline and progressive:
# decoding ahead with adaptive quality, the same at full quality, and
# decoding on the UI thread (adaptive) as the baseline of the longest hold.
# Prints one table; the figures come from `orbelin --frame-stats`.
#
#   bench/effects.sh [--busy N] [seconds] [effect ...]    (default 60 s, all twelve; needs a build in build/)
#   --busy N: N busy processes run beside the app (other work on the machine).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/busy.sh
BUSY=0
if [ "${1:-}" = "--busy" ]; then BUSY="$2"; shift 2; fi
SECONDS_RUN="${1:-60}"
shift || true
EFFECTS=("$@")
if [ ${#EFFECTS[@]} -eq 0 ]; then
  EFFECTS=(logo pages sheet spiral top side space wall close folding books wheel)
fi
work="$(mktemp -d)"
trap 'stop_busy; rm -rf "$work"' EXIT
start_busy "$BUSY"
build/bin/orbelin-samples --out "$work/photos" --count 60 --megapixels 12-24 --seed 5 >/dev/null 2>&1

run() { # effect label extra-args...
  local effect="$1" label="$2"
  shift 2
  local cmd=(build/bin/orbelin --folder "$work/photos" --effect "$effect" --quit-after "$SECONDS_RUN" --frame-stats "$@")
  if [ -n "${DISPLAY:-}" ] && [ -z "${ORBELIN_BENCH_XVFB:-}" ]; then
    "${cmd[@]}"
  else
    xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb "${cmd[@]}"
  fi 2>/dev/null | grep '^frame-stats' | sed "s/^frame-stats /run=$label /" >>"$work/lines" || true
}

for effect in "${EFFECTS[@]}"; do
  run "$effect" adaptive
  run "$effect" full --full-quality
  run "$effect" sync --sync-decode
done

python3 - "$work/lines" <<'PY'
import sys
rows = {}
for line in open(sys.argv[1]):
    f = dict(kv.split("=", 1) for kv in line.split())
    rows[(f["effect"], f["run"])] = f
effects = []
for e, _ in rows:
    if e not in effects:
        effects.append(e)
cols = ["longest_hold_ms", "hold_ratio", "fps", "frame_ms_p50", "frame_ms_p99", "frame_ms_max", "max_unheld_ms",
        "peak_rss_mb", "scene_objects_peak", "quality_step"]
print(f"{'effect':9}{'run':10}" + "".join(f"{c:>19}" for c in cols))
for e in effects:
    sync = rows.get((e, "sync"))
    for run in ("adaptive", "full", "sync"):
        f = rows.get((e, run))
        if not f:
            print(f"{e:9}{run:10}  (no figures: the run failed)")
            continue
        hold = float(f["longest_hold_ms"])
        ratio = hold / float(sync["longest_hold_ms"]) if sync and float(sync["longest_hold_ms"]) > 0 else float("nan")
        vals = [hold, ratio, float(f["fps"]), float(f["p50_ms"]), float(f["p99_ms"]), float(f["max_ms"]),
                float(f["max_unheld_ms"]), float(f["peak_rss_mb"]), float(f["scene_objects_peak"]),
                float(f.get("quality_step", "0"))]
        print(f"{e:9}{run:10}" + "".join(f"{v:19.2f}" if c == "hold_ratio" else f"{v:19.1f}" for c, v in zip(cols, vals)))
PY
