#!/usr/bin/env bash
# Makes the PNG icons from data/icons/orbelin.svg (needs ImageMagick). Run it
# after editing the SVG and commit the PNGs; the build does not need it.
set -euo pipefail
cd "$(dirname "$0")/.."
for size in 16 22 24 32 48 64 128 256; do
  convert -background none data/icons/orbelin.svg -resize "${size}x${size}" "data/icons/orbelin-${size}.png"
done
