#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over every source of one
# configured preset (default release): scripts/tidy.sh [PRESET].
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}
[ -f "build/$preset/compile_commands.json" ] || ./scripts/build.sh "$preset" >/dev/null
run-clang-tidy -p "build/$preset" -quiet -j "$(nproc)" "$PWD/(platform|runtime|context|bitmap|ops|color|resize|codec|filter|tools|tests|bench|fuzz)/"
