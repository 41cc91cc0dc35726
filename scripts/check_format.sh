#!/usr/bin/env bash
# Fails when a tracked C or C++ file differs from what .clang-format makes
# of it. `scripts/check_format.sh --fix` rewrites them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
# Not read from a process substitution: a failing git must fail the check.
list=$(git ls-files '*.c' '*.cc' '*.h')
mapfile -t files <<<"$list"
if [[ -z ${files[0]:-} ]]; then
  echo "format: no tracked C or C++ files found" >&2
  exit 1
fi
if [[ "${1:-}" == --fix ]]; then
  clang-format -i "${files[@]}"
  exit 0
fi
clang-format --dry-run --Werror "${files[@]}"
echo "format: ${#files[@]} files match .clang-format"
