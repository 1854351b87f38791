#!/usr/bin/env bash
# Configures (when needed) and builds one preset: scripts/build.sh PRESET
# [TARGET...].
# A build folder is configured again when the presets changed since, so that
# their settings (warnings as errors, for one) reach existing folders too.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}
if [ ! -f "build/$preset/build.ninja" ] || [ CMakePresets.json -nt "build/$preset/CMakeCache.txt" ]; then
  cmake --preset "$preset" >/dev/null
fi
shift || true
# Further arguments name the targets to build (all of them by default).
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build --preset "$preset" -j "$(nproc)" "${targets[@]}"
