#!/usr/bin/env bash
# Fails when a C or C++ source of the tree does not follow .clang-format, as
# Debian's clang-format 14 reads it, and names the files that differ.
# scripts/check-format.sh --fix formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files --cached --others --exclude-standard '*.c' '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
  exec clang-format -i "${sources[@]}"
fi
differ=$(clang-format --dry-run "${sources[@]}" 2>&1 | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning:.*/\1/p' | sort -u)
if [ -n "$differ" ]; then
  echo "check-format: these files do not follow .clang-format (scripts/check-format.sh --fix formats them):" >&2
  echo "$differ" >&2
  exit 1
fi
