#!/usr/bin/env bash
# Redraws the README's resize pictures: the photograph-like picture of
# draw_photo.py (a Python 3 with numpy), four times the page each way,
# encoded as MacPaint with nearest neighbour and with the default resize,
# and decoded to PNG. Run from anywhere after a release build.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
pntg=${PNTG:-$here/../../build/release/pntg}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/draw_photo.py" > "$work/photo.ppm"
"$pntg" encode --resize nearest "$work/photo.ppm" "$work/nearest.mac"
"$pntg" encode "$work/photo.ppm" "$work/default.mac"
for look in nearest default; do "$pntg" decode "$work/$look.mac" "$here/photo-$look.png"; done
