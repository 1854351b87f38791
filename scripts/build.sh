#!/usr/bin/env bash
# Configures (when needed) and builds one preset: scripts/build.sh PRESET.
# A build folder is configured again when the presets changed since, so that
# their settings (warnings as errors, for one) reach existing folders too.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}
if [ ! -f "build/$preset/build.ninja" ] || [ CMakePresets.json -nt "build/$preset/CMakeCache.txt" ]; then
  cmake --preset "$preset" >/dev/null
fi
cmake --build --preset "$preset" -j "$(nproc)"
