#!/usr/bin/env bash
# Every effect in the app itself, full screen at 1920 x 1080 (under Xvfb when
# there is no display), on generated 12-24 MP photos, baseline and progressive:
# decoding ahead with adaptive quality, the same at full quality, and
# decoding on the UI thread (adaptive) as the baseline of the longest hold.
# Prints one table; the figures come from `orbelin --frame-stats`: per effect
# and run, frames a second, the frame interval's p50, p99 and max, the longest
# interval a hold did not stretch, the resolution (% of the window's) and the
# anti-aliasing the view ended at, the longest frame that brought a new
# picture (uploaded a texture), the longest hold (and its ratio to the
# synchronous run's), peak memory, scene objects and the quality step.
# A second table breaks down, per effect and run, the longest frame that
# brought a new picture and the longest frame no hold stretched, in ms by
# phase: tick (the program clock's step: animations, timer handlers), list
# (the draw list), upload (textures), draw (draw calls up to the end of the
# rasterisation), swap (the buffer swap call) and other (the rest of the
# interval: the event loop waiting, other handlers).
#
#   bench/effects.sh [--busy N] [--runs adaptive,full,sync] [seconds] [effect ...]
#                                                   (default 60 s, all twelve, all three runs; needs a build in build/)
#   --busy N: N busy processes run beside the app (other work on the machine).
#   --runs: which runs to make (adaptive quality, full quality, decoding on the UI thread).
#   ORBELIN_BENCH_BIN=PATH runs another build of the app (an older one, to compare).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/busy.sh
BUSY=0
RUNS="adaptive,full,sync"
while [ $# -gt 0 ]; do
  case "$1" in
    --busy) BUSY="$2"; shift 2 ;;
    --runs) RUNS="$2"; shift 2 ;;
    *) break ;;
  esac
done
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
  local cmd=("${ORBELIN_BENCH_BIN:-build/bin/orbelin}" --folder "$work/photos" --effect "$effect" --quit-after "$SECONDS_RUN" --frame-stats "$@")
  if [ -n "${DISPLAY:-}" ] && [ -z "${ORBELIN_BENCH_XVFB:-}" ]; then
    "${cmd[@]}"
  else
    xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb "${cmd[@]}"
  fi 2>/dev/null | grep '^frame-stats' | sed "s/^frame-stats /run=$label /" >>"$work/lines" || true
}

wanted() { [[ ",$RUNS," == *",$1,"* ]]; }
touch "$work/lines"
for effect in "${EFFECTS[@]}"; do
  if wanted adaptive; then run "$effect" adaptive; fi
  if wanted full; then run "$effect" full --full-quality; fi
  if wanted sync; then run "$effect" sync --sync-decode; fi
done

python3 - "$work/lines" "$RUNS" <<'PY'
import sys
rows = {}
for line in open(sys.argv[1]):
    f = dict(kv.split("=", 1) for kv in line.split())
    rows[(f["effect"], f["run"])] = f
effects = []
for e, _ in rows:
    if e not in effects:
        effects.append(e)
runs = sys.argv[2].split(",")
cols = [("fps", 6, 1), ("p50_ms", 8, 1), ("p99_ms", 8, 1), ("max_ms", 8, 0), ("max_unheld_ms", 14, 0),
        ("resolution", 11, 0), ("aa", 7, None), ("new_picture_max_ms", 19, 0), ("longest_hold_ms", 16, 0),
        ("hold_ratio", 11, 2), ("peak_rss_mb", 12, 0), ("scene_objects", 14, 0), ("step", 5, 0)]
print(f"{'effect':9}{'run':10}" + "".join(f"{c:>{w}}" for c, w, _ in cols))
for e in effects:
    sync = rows.get((e, "sync"))
    for run in runs:
        f = rows.get((e, run))
        if not f:
            print(f"{e:9}{run:10}  (no figures: the run failed)")
            continue
        hold = float(f["longest_hold_ms"])
        ratio = hold / float(sync["longest_hold_ms"]) if sync and float(sync["longest_hold_ms"]) > 0 else float("nan")
        vals = {"fps": f["fps"], "p50_ms": f["p50_ms"], "p99_ms": f["p99_ms"], "max_ms": f["max_ms"],
                "max_unheld_ms": f["max_unheld_ms"], "resolution": f.get("resolution", "nan"),
                "aa": f.get("aa", "?"), "new_picture_max_ms": f.get("new_picture_max_ms", "nan"),
                "longest_hold_ms": hold, "hold_ratio": ratio, "peak_rss_mb": f["peak_rss_mb"],
                "scene_objects": f["scene_objects_peak"], "step": f.get("quality_step", "0")}
        out = f"{e:9}{run:10}"
        for c, w, digits in cols:
            v = vals[c]
            out += f"{v:>{w}}" if digits is None else f"{float(v):{w}.{digits}f}"
        print(out)

phases = ["tick", "list", "upload", "draw", "swap", "other"]
print()
print(f"{'effect':9}{'run':10}{'frame':8}{'ms':>8}" + "".join(f"{p:>8}" for p in phases))
for e in effects:
    for run in runs:
        f = rows.get((e, run))
        if not f or "newpic_worst_ms" not in f:
            continue
        for prefix, label in (("newpic_", "newpic"), ("unheld_", "worst")):
            out = f"{e:9}{run:10}{label:8}{float(f[prefix + 'worst_ms']):8.1f}"
            out += "".join(f"{float(f[prefix + p + '_ms']):8.1f}" for p in phases)
            print(out)
PY
