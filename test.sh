#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Tests that draw with
# OpenGL need a display: without one, the whole run goes under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-xcb}"
run() { ctest --test-dir build --output-on-failure --timeout 600 "$@"; }
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1920x1080x24" bash -c "$(declare -f run); run $*"
else
  run "$@"
fi
