#!/usr/bin/env bash
# The app over hostile photo folders, as a user runs it: one photo on a hung
# network mount among good ones, a JPEG that takes tens of seconds to decode,
# and eight decode bombs in the wall. Each run starts an effect full screen for
# S seconds (--quit-after) and prints its frame figures and how long the process
# took to end after the quit was due.
#
#   bench/hostile.sh [BIN] [S]      (default build/bin/orbelin, 40 s; needs a display or xvfb-run)
#
# A run that has not ended 60 s after its quit was due is killed.
# The hung mount is a stand-in: bench/stall/stalled_read.c, preloaded, makes
# every read of the file named *stalled* block for an hour.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN="${1:-build/bin/orbelin}"
S="${2:-40}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cc -shared -fPIC -O2 -o "$work/stalled_read.so" bench/stall/stalled_read.c -ldl
build/bin/orbelin-samples --out "$work/good" --count 30 --megapixels 2-8 --seed 3 >/dev/null 2>&1
/usr/bin/python3 bench/hostile/make_photos.py "$work/hostile"
folder() { # name, then extra files to copy in
  local d="$work/$1"; shift
  mkdir -p "$d"; cp "$work"/good/*.jpg "$d/"
  for f in "$@"; do cp "$f" "$d/"; done
  echo "$d"
}
first=$(ls "$work"/good/*.jpg | head -n 1)
cp "$first" "$work/stalled.jpg"
STALL=$(folder stall "$work/stalled.jpg")
SLOW=$(folder slow "$work/hostile/slow.jpg")
BOMBS=$(folder bombs)
for i in 1 2 3 4 5 6 7 8; do cp "$work/hostile/bomb.jpg" "$BOMBS/bomb$i.jpg"; done

run() { # label, effect, folder, extra env...
  local label="$1" effect="$2" dir="$3"; shift 3
  local start end line
  start=$(date +%s.%N)
  line=$(env "$@" timeout $((S + 60)) "$BIN" --folder "$dir" --effect "$effect" --quit-after "$S" --frame-stats 2>/dev/null | tail -1 || true)
  end=$(date +%s.%N)
  printf '%-8s %-8s exit %+6.1f s after the quit was due | %s\n' "$label" "$effect" \
    "$(echo "$end - $start - $S" | bc)" "$line"
}
run stalled spiral "$STALL" LD_PRELOAD="$work/stalled_read.so" STALL_PATH=stalled
run stalled top "$STALL" LD_PRELOAD="$work/stalled_read.so" STALL_PATH=stalled
run slow spiral "$SLOW"
run slow top "$SLOW"
run bombs wall "$BOMBS"
