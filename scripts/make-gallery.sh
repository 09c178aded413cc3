#!/usr/bin/env bash
# Makes the gallery of the README: docs/gallery/NAME.webp, a short animated
# loop of each effect at a moment that shows what it is, drawn by the snapshot
# tool from photo-like pictures that orbelin-samples makes.
#
#   scripts/make-gallery.sh [effect ...]     (default: all twelve)
#
# Needs a Release build (scripts/build.sh), ffmpeg with libwebp (Debian:
# ffmpeg) and a display or xvfb-run (the snapshot tool starts xvfb-run by
# itself). Every frame is stored whole: the background pulses slowly, and an
# encoder that keeps unchanged-looking regions of the last frame leaves steps
# of colour behind. Deterministic for the seeds below. Run it after changing
# an effect's look, and commit the pictures; the build and the tests do not
# need it. Each loop is 480 x 270, 10 frames a second, and stays under 400 KB.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v ffmpeg >/dev/null || { echo "make-gallery: needs ffmpeg (with libwebp)" >&2; exit 1; }
[ -x build/bin/orbelin-snapshot ] || { echo "make-gallery: build first (scripts/build.sh)" >&2; exit 1; }

# effect, program second where the loop starts, its length in seconds
MOMENTS=(
  "logo 330 3"      # the text formed, photos still landing on it
  "pages 18 3"
  "sheet 18 3"      # a photo of the sheet comes up close
  "spiral 11 3"      # photos sweep past the camera
  "top 30 3"
  "side 30 3"
  "space 30 3"
  "wall 50 3"       # the wall full
  "close 20 3"
  "folding 20 3"
  "books 30 3"
  "wheel 20 3"
)
SIZE=480x270
EVERY=0.1
QUALITY=${GALLERY_QUALITY:-55}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/bin/orbelin-samples --out "$work/photos" --count 36 --megapixels 0.5-1 --seed 7 >/dev/null
mkdir -p docs/gallery

wanted=("$@")
for moment in "${MOMENTS[@]}"; do
  read -r effect from length <<<"$moment"
  if [ ${#wanted[@]} -gt 0 ] && [[ ! " ${wanted[*]} " =~ " $effect " ]]; then
    continue
  fi
  frames="$work/$effect"
  build/bin/orbelin-snapshot --effect "$effect" --folder "$work/photos" --seed 3 --size "$SIZE" \
    --seconds "$(awk "BEGIN{print $from + $length}")" --from "$from" --every "$EVERY" --out "$frames" >/dev/null
  ffmpeg -hide_banner -loglevel error -y -framerate "$(awk "BEGIN{print 1 / $EVERY}")" \
    -i "$frames/$effect-%04d.png" -c:v libwebp -quality "$QUALITY" -loop 0 "docs/gallery/$effect.webp"
  echo "docs/gallery/$effect.webp: $(( $(stat -c %s "docs/gallery/$effect.webp") / 1024 )) KB"
done
