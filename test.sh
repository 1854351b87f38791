#!/usr/bin/env bash
# ./test.sh: installs what is missing, checks that the sources follow
# .clang-format, builds the WebAssembly module of the wasm preset (which the
# page's tests of the other presets use), builds the release and asan presets
# and runs every test on both; then builds the fuzz targets and runs each
# briefly from its seed corpus.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-prereqs.sh
./scripts/check-format.sh
jobs=$(nproc)
echo "== wasm" >&2
./scripts/build.sh wasm
for preset in release asan; do
  echo "== $preset" >&2
  ./scripts/build.sh "$preset"
  ctest --preset "$preset" -j "$jobs"
done
echo "== fuzz" >&2
./scripts/build.sh fuzz
./scripts/fuzz.sh 20
