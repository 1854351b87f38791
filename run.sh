#!/usr/bin/env bash
# ./run.sh [ARGS]: installs what is missing, builds the tool of the release
# preset when needed and runs `pntg ARGS` in the caller's folder, so that
# relative paths mean what they say. The build is quiet unless it fails.
# Without arguments, runs the demo: the sample image in samples/ is
# described, decoded to PNG and encoded back to MacPaint.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-prereqs.sh"
log=$(mktemp)
if ! "$root/scripts/build.sh" release pntg pntg_module >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  echo "pntg: the build failed" >&2
  exit 1
fi
# exec replaces this shell, so an exit trap would never run.
rm -f "$log"
pntg=$root/build/release/pntg
if [ $# -gt 0 ]; then
  exec "$pntg" "$@"
fi
exec "$root/scripts/demo.sh" "$pntg"
