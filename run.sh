#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts Orbelin.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Orbelin needs a display: no DISPLAY or WAYLAND_DISPLAY is set." >&2
  echo "Start it from a desktop session (or under xvfb-run for a headless look)." >&2
  exit 1
fi
exec build/bin/orbelin "$@"
