#!/usr/bin/env bash
# Formats the C++ sources with the tree's .clang-format (clang-format 14, the
# Debian package clang-format). With --check it changes nothing and fails when
# a file would change.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(-i)
if [ "${1:-}" = "--check" ]; then
  mode=(--dry-run -Werror)
fi
git ls-files '*.cpp' '*.h' | xargs clang-format "${mode[@]}"
