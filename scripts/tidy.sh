#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over every source that one
# configured preset (default release) compiles, as its
# compile_commands.json lists them, and every header of the tree they
# include: scripts/tidy.sh [PRESET].
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}
[ -f "build/$preset/compile_commands.json" ] || ./scripts/build.sh "$preset" >/dev/null
run-clang-tidy -p "build/$preset" -quiet -j "$(nproc)" -header-filter "^$PWD/" "^$PWD/"
