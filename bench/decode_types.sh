#!/usr/bin/env bash
# The photo loader's HEIF, WebP and AVIF decoders against the formats' own
# command-line decoders, on real-looking 12-24 MP photos.
#
#   bench/decode_types.sh [COUNT] [RUNS]   (default 2 photos, 5 runs each; needs a build in build/)
#
# Makes COUNT photos with orbelin-samples, encodes each with heif-enc (-q 90,
# x265's ultrafast preset), cwebp (-q 90) and avifenc (speed 8), then times
# whole processes, ours and theirs in turn (A B A B ...), on each file:
#   ours  build/bin/types_bench FILE   decode from memory to an RGB32 picture at full size, nothing written
#   heic  heif-convert FILE OUT.y4m    decoded YCbCr planes written as Y4M (no RGB conversion)
#   webp  dwebp FILE -yuv -o OUT       decoded YUV planes written raw (no RGB conversion)
#         dwebp FILE -ppm -o OUT       decoded and converted to RGB, written as PPM
#   avif  avifdec -j 1 FILE OUT.y4m    decoded YUV planes written as Y4M (no RGB conversion)
# OUT is in /dev/shm (memory) when there is one. Prints, per megapixel, the
# median CPU (user + system) and wall milliseconds of each whole process, and
# the medians of the pair-by-pair ratios ours / theirs (below 1: ours is
# faster); CPU is the steadier figure on a shared machine. "decode cpu" is
# our decode alone, its CPU time taken inside the process (no start-up, no
# file read).
set -euo pipefail
cd "$(dirname "$0")/.."
COUNT="${1:-2}"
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
  heif-enc -q 90 -p preset=ultrafast -o "$b.heic" "$f" >/dev/null
  cwebp -quiet -q 90 "$f" -o "$b.webp"
  avifenc -s 8 -j "$(nproc)" "$f" "$b.avif" >/dev/null
done

python3 - "$work" "$out" "$RUNS" <<'PY'
import glob, os, statistics, subprocess, sys, time
work, out, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
def run(cmd):
    """Wall and CPU (user + system) seconds of one whole process."""
    t = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t
    if status != 0:
        sys.exit(f"failed: {' '.join(cmd)}")
    return wall, usage.ru_utime + usage.ru_stime
refs = {
    "heic": [("heif-convert .y4m", lambda f: ["heif-convert", f, f"{out}/ref.y4m"])],
    "webp": [("dwebp -yuv", lambda f: ["dwebp", f, "-yuv", "-o", f"{out}/ref.yuv"]),
             ("dwebp -ppm", lambda f: ["dwebp", f, "-ppm", "-o", f"{out}/ref.ppm"])],
    "avif": [("avifdec -j 1 .y4m", lambda f: ["avifdec", "-j", "1", f, f"{out}/ref.y4m"])],
}
med = statistics.median
print(f"{'file':26}{'MP':>5}{'reference':>19}{'decode cpu':>11}{'ours cpu':>10}{'theirs cpu':>11}{'ratio':>7}"
      f"{'ours wall':>10}{'theirs wall':>12}{'ratio':>7}   (ms per MP)")
summary = {}
for ext, references in refs.items():
    for f in sorted(glob.glob(f"{work}/*.{ext}")):
        ours_cmd = ["build/bin/types_bench", f]
        printed = subprocess.run(ours_cmd + ["--print"], check=True, capture_output=True, text=True).stdout.split()
        mp = int(printed[0]) * int(printed[2]) / 1e6
        for name, ref in references:
            run(ours_cmd); run(ref(f))  # warm-up: the files in the page cache
            ours, theirs, inside = [], [], []
            for _ in range(runs):
                ours.append(run(ours_cmd))
                theirs.append(run(ref(f)))
                inside.append(float(subprocess.run(ours_cmd + ["--print"], check=True, capture_output=True,
                                                   text=True).stdout.split()[7]))
            cpu = med(a[1] / b[1] for a, b in zip(ours, theirs))
            wall = med(a[0] / b[0] for a, b in zip(ours, theirs))
            summary.setdefault((ext, name), []).append((cpu, wall))
            print(f"{os.path.basename(f):26}{mp:5.1f}{name:>19}{med(inside) / mp:11.1f}"
                  f"{med(o[1] for o in ours) * 1e3 / mp:10.1f}{med(t[1] for t in theirs) * 1e3 / mp:11.1f}{cpu:7.2f}"
                  f"{med(o[0] for o in ours) * 1e3 / mp:10.1f}{med(t[0] for t in theirs) * 1e3 / mp:12.1f}{wall:7.2f}")
print()
for (ext, name), ratios in summary.items():
    print(f"{ext} vs {name}: ours / theirs, median over files: cpu {med(r[0] for r in ratios):.2f},"
          f" wall {med(r[1] for r in ratios):.2f}")
PY
