#!/usr/bin/env bash
# Fails when a C++ source of the tree is not formatted as .clang-format says.
# Usage: tools/check-format.sh [--fix]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
command -v clang-format >/dev/null || { echo "clang-format is missing (tools/setup.sh installs it)" >&2; exit 1; }
mapfile -t fuentes < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i --style=file "${fuentes[@]}"
  exit 0
fi
clang-format --dry-run --Werror --style=file "${fuentes[@]}"
echo "${#fuentes[@]} files formatted"
