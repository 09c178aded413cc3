#!/usr/bin/env bash
# The video export against real time: one effect exported at 1280 x 720 and
# at 1920 x 1080, 30 frames a second, on generated 12-24 MP photos (under Xvfb
# when there is no display). For each size it prints the ratio of video
# seconds to wall seconds (above 1: faster than real time) of every run, their
# median, and where the time of the last run went (orbelin-export --stats):
# the main thread's wall time by step, the encoder thread's, and the
# processor seconds of every group of threads.
#
# With ORBELIN_BENCH_BASE=PATH (another build's orbelin-export) the two run
# in turn, this build first (A B A B ...), so a machine whose speed drifts
# slows both alike; it then prints the other's ratio to real time too, and
# this build's against it (new / old, pair by pair, and their median).
#
#   bench/export.sh [seconds] [effect] [export options...]
#   (default 20 spiral; e.g. --preset superfast; needs a build in build/)
#   ORBELIN_BENCH_ROUNDS=N  runs of each build at each size (default 3)
#   ORBELIN_BENCH_PHOTOS=DIR  a folder of photos to reuse between runs
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_RUN="${1:-20}"
EFFECT="${2:-spiral}"
shift 2 2>/dev/null || shift $#
EXTRA=("$@")
ROUNDS="${ORBELIN_BENCH_ROUNDS:-3}"
BASE="${ORBELIN_BENCH_BASE:-}"
NEW="$PWD/build/bin/orbelin-export"
[ -z "$BASE" ] || [ -x "$BASE" ] || { echo "export.sh: $BASE is not a program" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
PHOTOS="${ORBELIN_BENCH_PHOTOS:-$work/photos}"
[ -d "$PHOTOS" ] || build/bin/orbelin-samples --out "$PHOTOS" --count 60 --megapixels 12-24 --seed 5 >/dev/null 2>&1

# One export; its --stats on stdout, its ratio to real time in $work/ratio.
run() {
  local program="$1" size="$2"
  "$program" --effect "$EFFECT" --folder "$PHOTOS" --seconds "$SECONDS_RUN" --size "$size" --fps 30 --seed 1 \
    --out "$work/$size.mp4" --overwrite --stats "${EXTRA[@]}" 2>/dev/null >"$work/stats"
  sed -n 's/.* \([0-9.]*\)x real time$/\1/p' "$work/stats" | head -1 >"$work/ratio"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for size in 1280x720 1920x1080; do
  echo "== $EFFECT $size at 30 fps, $SECONDS_RUN s, $ROUNDS runs${BASE:+ each, against $BASE}"
  new=() old=() pairs=()
  for ((i = 0; i < ROUNDS; i++)); do
    run "$NEW" "$size"
    new+=("$(cat "$work/ratio")")
    cp "$work/stats" "$work/stats-new"
    if [ -n "$BASE" ]; then
      run "$BASE" "$size"
      old+=("$(cat "$work/ratio")")
      pairs+=("$(awk -v a="${new[-1]}" -v b="${old[-1]}" 'BEGIN { printf "%.2f", a / b }')")
    fi
  done
  echo "this build: ${new[*]} x real time, median $(printf '%s\n' "${new[@]}" | median)"
  if [ -n "$BASE" ]; then
    echo "the other:  ${old[*]} x real time, median $(printf '%s\n' "${old[@]}" | median)"
    echo "new / old:  ${pairs[*]}, median $(printf '%s\n' "${pairs[@]}" | median)"
  fi
  echo "this build's last run:"
  sed 's/^/  /' "$work/stats-new"
  echo "  file: $(($(stat -c %s "$work/$size.mp4") / 1024)) KiB"
done
