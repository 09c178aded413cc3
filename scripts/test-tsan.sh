#!/usr/bin/env bash
# Builds the tests of the photo supply and the folder scan (the look-ahead, its
# workers and queue, failed photos, the scout, the background scan) and of the
# texture upload thread's queue with
# ThreadSanitizer into build-tsan/ and runs them. Any report fails its test;
# scripts/tsan.supp names the few that come from inside Qt, each with its
# reason, and nothing of Orbelin's.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DORB_TSAN=ON -DORB_BENCHMARKS=OFF >/dev/null
cmake --build build-tsan --parallel "$(nproc)" --target photo_supply_tests app_photoscan_test upload_jobs_tests
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-tsan --output-on-failure --timeout 900 -L "supply|threads" "$@"
# The scan's tests run in one program with an event loop of its own.
build-tsan/bin/app_photoscan_test
