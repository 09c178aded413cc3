#!/usr/bin/env bash
# The video export against real time: one effect exported at 1280 x 720 and
# at 1920 x 1080, 30 frames a second, on generated 12-24 MP photos (under Xvfb
# when there is no display). For each size it prints the ratio of video
# seconds to wall seconds (above 1: faster than real time) and where the time
# went (orbelin-export --stats): the main thread's wall time by step, the
# encoder thread's, and the processor seconds of every group of threads.
#
#   bench/export.sh [seconds] [effect] [export options...]
#   (default 60 spiral; e.g. --preset superfast; needs a build in build/)
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_RUN="${1:-60}"
EFFECT="${2:-spiral}"
shift 2 2>/dev/null || shift $#
EXTRA=("$@")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
PHOTOS="${ORBELIN_BENCH_PHOTOS:-$work/photos}" # a folder to reuse between runs
[ -d "$PHOTOS" ] || build/bin/orbelin-samples --out "$PHOTOS" --count 60 --megapixels 12-24 --seed 5 >/dev/null 2>&1
for size in 1280x720 1920x1080; do
  echo "== $EFFECT $size at 30 fps, $SECONDS_RUN s"
  build/bin/orbelin-export --effect "$EFFECT" --folder "$PHOTOS" --seconds "$SECONDS_RUN" --size "$size" \
    --fps 30 --seed 1 --out "$work/$size.mp4" --stats "${EXTRA[@]}" 2>&1
  echo "file: $(( $(stat -c %s "$work/$size.mp4") / 1024 )) KiB"
done
