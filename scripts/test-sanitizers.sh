#!/usr/bin/env bash
# Builds every test with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs them the way test.sh does (under xvfb-run when there is
# no display). Any report fails its test. Leaks inside the system's OpenGL
# driver, X and font libraries are suppressed by scripts/lsan.supp; nothing of
# Orbelin's is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# -O1 keeps the run quick while the stacks stay readable.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DORB_SANITIZE=ON -DORB_BENCHMARKS=OFF >/dev/null
cmake --build build-asan --parallel "$(nproc)"

# Mesa's software driver is unloaded when the X display closes, before the
# leak check at exit: blocks it still held would then show up as leaks from an
# unknown module, which no suppression can name. Loaded up front, it stays
# until the end, its blocks stay reachable and its frames keep their names.
# (ASan then does not come first among the libraries, hence
# verify_asan_link_order=0.)
ORB_GL_DRIVER=""
for d in "/usr/lib/$(gcc -print-multiarch)/dri/swrast_dri.so" /usr/lib/dri/swrast_dri.so; do
  if [ -e "$d" ]; then ORB_GL_DRIVER="$d"; break; fi
done
export ORB_GL_DRIVER
export ASAN_OPTIONS="detect_leaks=1:verify_asan_link_order=0:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-xcb}"
run() { LD_PRELOAD="$ORB_GL_DRIVER" ctest --test-dir build-asan --output-on-failure --timeout 600 "$@"; }
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1920x1080x24" bash -c "$(declare -f run); run $*"
else
  run "$@"
fi
