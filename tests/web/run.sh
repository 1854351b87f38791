#!/usr/bin/env bash
# tests/web/run.sh TOOL SOURCE_DIR SAMPLES_DIR TEST...: runs node's test
# runner on the page's tests against the WebAssembly build of the wasm preset
# (build/wasm/web), with the native tool TOOL as the oracle. Without that
# build the tests are skipped (exit 77): `./scripts/build.sh wasm` makes it,
# and ./test.sh does so before it runs them.
set -euo pipefail
tool=$(realpath "$1") source=$2 samples=$3
shift 3
web=${PNTG_WEB_DIR:-$source/build/wasm/web}
if [ ! -f "$web/pntg.wasm" ] || [ ! -f "$web/pntg.js" ]; then
  echo "skipped: no WebAssembly build in $web (./scripts/build.sh wasm makes it)"
  exit 77
fi
export PNTG_TOOL=$tool PNTG_SOURCE_DIR=$source PNTG_SAMPLES_DIR=$samples PNTG_WEB_DIR=$web
tests=()
for t in "$@"; do tests+=("$source/tests/web/$t"); done
exec node --test --test-reporter=tap "${tests[@]}"
