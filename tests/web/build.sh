#!/usr/bin/env bash
# tests/web/build.sh BUILD_DIR: brings the wasm preset's build in BUILD_DIR
# up to date before the page's tests run, or skips (exit 77) where there is
# none.
set -euo pipefail
if [ ! -f "$1/build.ninja" ]; then
  echo "skipped: no WebAssembly build in $1 (./scripts/build.sh wasm makes it)"
  exit 77
fi
# Emscripten's scripts find their node modules (acorn) only there.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
cmake --build "$1"
