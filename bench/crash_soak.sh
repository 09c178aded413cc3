#!/usr/bin/env bash
# Never crash: every effect on a mixed tree (real-looking photos in nested
# folders beside damaged files of every kind: empty, truncated, text, a PNG
# named .jpg, CMYK, a link loop, a decode bomb), first under AddressSanitizer
# and UndefinedBehaviorSanitizer for M minutes of wall time each, then the wall
# at full speed R times without sanitizers, each while two busy processes run.
# Prints one line a run and the totals: crashes (a signal or an exit code
# other than 0) and sanitizer reports.
#
#   bench/crash_soak.sh [M] [R]      (default 10 minutes, 20 runs; needs build/ and build-asan/,
#                                     a display or xvfb-run, and ImageMagick's convert)
set -euo pipefail
cd "$(dirname "$0")/.."
MINUTES="${1:-10}"
RUNS="${2:-20}"
source bench/busy.sh
# ImageMagick's own convert (Debian's imagemagick), ahead of any other on the PATH.
export PATH="/usr/bin:$PATH"
work="$(mktemp -d)"
trap 'stop_busy; rm -rf "$work"' EXIT

tree="$work/tree"
for d in 2024/spring 2025/summer/beach 2026/winter "2026/winter/day two"; do
  build/bin/orbelin-samples --out "$tree/$d" --count 19 --megapixels 1-6 --seed "${#d}" >/dev/null 2>&1
done
bad="$tree/2025/damaged"
mkdir -p "$bad"
some=$(find "$tree" -name '*.jpg' | sort | head -n 1)
: >"$bad/empty.jpg"
head -c 20000 "$some" >"$bad/truncated.jpg"
echo "not a photo at all" >"$bad/text.jpg"
convert -size 640x480 xc:tomato "png:$bad/png-named.jpg"
convert "$some" -colorspace CMYK "$bad/cmyk.jpg"
ln -s .. "$bad/loop"
/usr/bin/python3 bench/hostile/make_photos.py "$work/hostile" >/dev/null
cp "$work/hostile/bomb.jpg" "$bad/bomb.jpg"

crashes=0
reports=0
start_busy 2
printf '%-28s %6s %8s %8s\n' run seconds exit reports
one() { # label, binary, seconds of program time, extra args...
  local label="$1" bin="$2" seconds="$3"; shift 3
  local out="$work/out" log="$work/log" t0 t1 code n
  rm -rf "$out"
  t0=$(date +%s)
  set +e
  "$bin" --folder "$tree" --seconds "$seconds" --out "$out" "$@" >/dev/null 2>"$log"
  code=$?
  set -e
  t1=$(date +%s)
  n=$(grep -cE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|double free|corrupted' "$log" || true)
  [ "$code" -eq 0 ] || crashes=$((crashes + 1))
  reports=$((reports + n))
  printf '%-28s %6s %8s %8s\n' "$label" $((t1 - t0)) "$code" "$n"
  [ "$code" -eq 0 ] && [ "$n" -eq 0 ] || tail -n 30 "$log" >&2
}

# As in scripts/test-sanitizers.sh: Mesa's driver loaded up front, so that the
# blocks it keeps until exit stay reachable and named (scripts/lsan.supp).
gl_driver=""
for d in "/usr/lib/$(gcc -print-multiarch)/dri/swrast_dri.so" /usr/lib/dri/swrast_dri.so; do
  if [ -e "$d" ]; then gl_driver="$d"; break; fi
done
export LD_PRELOAD="$gl_driver"
export ASAN_OPTIONS="detect_leaks=1:verify_asan_link_order=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
for effect in logo pages sheet spiral top side space wall close folding books wheel; do
  one "asan $effect" build-asan/bin/orbelin-snapshot $((MINUTES * 60)) --effect "$effect" --realtime \
    --every $((MINUTES * 60)) --seed 13 --size 960x540
done
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS LD_PRELOAD
for ((i = 1; i <= RUNS; i++)); do
  one "wall $i" build/bin/orbelin-snapshot 120 --effect wall --every 1 --dump --seed 13
done
stop_busy
echo "crashes $crashes  reports $reports"
