#!/usr/bin/env bash
# Redraws the README's tone pictures: the scene, encoded as MacPaint three
# ways and decoded to PNG. Run from anywhere after a release build.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
pntg=${PNTG:-$here/../../build/release/pntg}
python3 "$here/draw_scene.py"
work=$(mktemp -d)
trap 'rm -rf "$work" "$here/scene.pgm"' EXIT
"$pntg" encode "$here/scene.pgm" "$work/default.mac"
"$pntg" encode --linear "$here/scene.pgm" "$work/linear.mac"
"$pntg" encode --dither atkinson "$here/scene.pgm" "$work/atkinson.mac"
for look in default linear atkinson; do "$pntg" decode "$work/$look.mac" "$here/scene-$look.png"; done
