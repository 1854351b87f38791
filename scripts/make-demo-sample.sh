#!/usr/bin/env bash
# Remakes samples/demo.mac: the picture drawn by samples/draw_demo.py,
# encoded by pntg itself.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh release >&2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 samples/draw_demo.py > "$tmp/demo.pbm"
build/release/pntg encode "$tmp/demo.pbm" samples/demo.mac
