#!/usr/bin/env bash
# The photo loader's HEIF, WebP and AVIF decoders against the formats' own
# command-line decoders, on real-looking 12-24 MP photos.
#
#   bench/decode_types.sh [COUNT] [RUNS]   (default 3 photos, 5 runs each; needs a build in build/)
#
# Makes COUNT photos with orbelin-samples, encodes each with heif-enc (-q 90),
# cwebp (-q 90) and avifenc (speed 8), then times whole processes, ours and
# theirs in turn (A B A B ...), on each file:
#   ours  build/bin/types_bench FILE   decode from memory to an RGB32 picture at full size, nothing written
#   heic  heif-convert FILE OUT.y4m    decoded YCbCr planes written as Y4M (no RGB conversion)
#   webp  dwebp FILE -yuv -o OUT       decoded YUV planes written raw (no RGB conversion)
#         dwebp FILE -ppm -o OUT       decoded and converted to RGB, written as PPM
#   avif  avifdec -j 1 FILE OUT.y4m    decoded YUV planes written as Y4M (no RGB conversion)
# OUT is in /dev/shm (memory) when there is one. Prints the median wall
# milliseconds per megapixel of each and the median of the pair-by-pair ratios
# ours / theirs (below 1: ours is faster).
set -euo pipefail
cd "$(dirname "$0")/.."
COUNT="${1:-3}"
RUNS="${2:-5}"

# The encoders and reference decoders, installed when missing.
tools=()
command -v heif-enc >/dev/null && command -v heif-convert >/dev/null || tools+=(libheif-examples)
command -v cwebp >/dev/null && command -v dwebp >/dev/null || tools+=(webp)
command -v avifenc >/dev/null && command -v avifdec >/dev/null || tools+=(libavif-bin)
if [ ${#tools[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${tools[@]}"
fi
[ -x build/bin/types_bench ] && [ -x build/bin/orbelin-samples ] ||
  cmake --build build --parallel "$(nproc)" --target types_bench orbelin-samples

work="$(mktemp -d)"
out="$(mktemp -d -p "$([ -d /dev/shm ] && echo /dev/shm || echo /tmp)")"
trap 'rm -rf "$work" "$out"' EXIT
build/bin/orbelin-samples --out "$work/jpg" --count "$COUNT" --megapixels 12-24 --seed 7 >/dev/null 2>&1
for f in "$work"/jpg/*.jpg; do
  b="$work/$(basename "${f%.jpg}")"
  heif-enc -q 90 -o "$b.heic" "$f" >/dev/null
  cwebp -quiet -q 90 "$f" -o "$b.webp"
  avifenc -s 8 -j "$(nproc)" "$f" "$b.avif" >/dev/null
done

python3 - "$work" "$out" "$RUNS" <<'PY'
import glob, os, statistics, subprocess, sys, time
work, out, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
def wall(cmd):
    t = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - t
refs = {
    "heic": [("heif-convert .y4m", lambda f: ["heif-convert", f, f"{out}/ref.y4m"])],
    "webp": [("dwebp -yuv", lambda f: ["dwebp", f, "-yuv", "-o", f"{out}/ref.yuv"]),
             ("dwebp -ppm", lambda f: ["dwebp", f, "-ppm", "-o", f"{out}/ref.ppm"])],
    "avif": [("avifdec -j 1 .y4m", lambda f: ["avifdec", "-j", "1", f, f"{out}/ref.y4m"])],
}
print(f"{'file':28}{'MP':>6}{'reference':>20}{'ours ms/MP':>12}{'theirs ms/MP':>14}{'ours/theirs':>13}")
summary = {}
for ext, references in refs.items():
    for f in sorted(glob.glob(f"{work}/*.{ext}")):
        size = subprocess.run(["build/bin/types_bench", f, "--print"], check=True, capture_output=True, text=True).stdout
        w, _, h = size.split()[:3]
        mp = int(w) * int(h) / 1e6
        for name, ref in references:
            wall(["build/bin/types_bench", f]); wall(ref(f))  # warm-up: files in the page cache
            ours, theirs = [], []
            for _ in range(runs):
                ours.append(wall(["build/bin/types_bench", f]))
                theirs.append(wall(ref(f)))
            ratio = statistics.median(a / b for a, b in zip(ours, theirs))
            summary.setdefault((ext, name), []).append(ratio)
            print(f"{os.path.basename(f):28}{mp:6.1f}{name:>20}{statistics.median(ours) * 1e3 / mp:12.2f}"
                  f"{statistics.median(theirs) * 1e3 / mp:14.2f}{ratio:13.3f}")
print()
for (ext, name), ratios in summary.items():
    print(f"{ext} vs {name}: median ratio ours/theirs {statistics.median(ratios):.3f}")
PY
