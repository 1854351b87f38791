#!/usr/bin/env bash
# ./run.sh [ARGS]: installs what is missing, builds the release preset when
# needed and runs `pntg ARGS`. Without arguments, runs the demo: the sample
# image in samples/ is described, decoded to PNG and encoded back to MacPaint.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-prereqs.sh
./scripts/build.sh release >&2
pntg=build/release/pntg
if [ $# -gt 0 ]; then
  exec "$pntg" "$@"
fi
exec ./scripts/demo.sh "$pntg"
