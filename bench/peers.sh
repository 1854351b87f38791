#!/usr/bin/env bash
# Times pntg against its peers (ImageMagick, netpbm, Pillow) on the same
# inputs in one run, best of three wall-clock runs each, and checks that
# every command produced its output.
#
# usage: bench/peers.sh [SECTION...]     sections: dither (all by default)
# PNTG=path/to/pntg overrides build/release/pntg; the inputs are made on the
# spot in a temporary folder, which is removed afterwards.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
PNTG=${PNTG:-$ROOT/build/release/pntg}
PYTHON=${PYTHON:-/usr/bin/python3}
# ImageMagick's own binary, so that no wrapper in front of `convert` is timed.
MAGICK=$(command -v convert-im6.q16 || command -v convert)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

[ -x "$PNTG" ] || { echo "peers.sh: build pntg first (cmake --build --preset release)" >&2; exit 2; }

# best LABEL OUTPUT COMMAND...: the fastest of three runs, in seconds.
best() {
  local label=$1 output=$2 fastest="" start end took
  shift 2
  for _ in 1 2 3; do
    rm -f "$output"
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { printf '  %-34s FAILED\n' "$label"; return; }
    end=$(date +%s%N)
    [ -s "$output" ] || { printf '  %-34s NO OUTPUT\n' "$label"; return; }
    took=$(( (end - start) / 1000000 ))
    if [ -z "$fastest" ] || [ "$took" -lt "$fastest" ]; then fastest=$took; fi
  done
  printf '  %-34s %6d.%03d s\n' "$label" $((fastest / 1000)) $((fastest % 1000))
}

# ---- dither: a 6000 x 4000 colour photograph-like PNG to 2 colours ----
#
# Smooth colour gradients with fine noise, made with Pillow. Every tool
# reads the PNG, dithers to black and white and writes a PNG.
section_dither() {
  local photo=$WORK/photo.png
  "$PYTHON" - "$photo" <<'PY'
import random, sys
from PIL import Image
w, h = 6000, 4000
random.seed(1)
ramp = Image.linear_gradient('L')
noise = Image.frombytes('L', (w // 4, h // 4), random.randbytes(w * h // 16)).resize((w, h), Image.BILINEAR)
r = Image.blend(ramp.resize((w, h)), noise, 0.25)
g = Image.blend(ramp.rotate(90).resize((w, h)), noise, 0.15)
b = Image.blend(Image.radial_gradient('L').resize((w, h)), noise, 0.35)
Image.merge('RGB', (r, g, b)).save(sys.argv[1])
PY
  echo "dither: $photo (6000 x 4000 RGB) to 2 colours, PNG out"
  echo " Floyd-Steinberg"
  best "pntg dither" "$WORK/p.png" "$PNTG" dither --colors 2 --method floyd "$photo" "$WORK/p.png"
  best "ImageMagick convert -monochrome" "$WORK/m.png" "$MAGICK" "$photo" -dither FloydSteinberg -monochrome "$WORK/m.png"
  best "netpbm pamditherbw -fs" "$WORK/n.png" sh -c \
    "pngtopam '$photo' | ppmtopgm | pamditherbw -fs | pamtopnm | pnmtopng > '$WORK/n.png'"
  best "Pillow convert('1')" "$WORK/i.png" "$PYTHON" -c \
    "from PIL import Image; Image.open('$photo').convert('1', dither=Image.Dither.FLOYDSTEINBERG).save('$WORK/i.png')"
  echo " ordered 8 x 8 (Pillow has none)"
  best "pntg dither --method ordered" "$WORK/p.png" "$PNTG" dither --colors 2 --method ordered "$photo" "$WORK/p.png"
  best "ImageMagick -ordered-dither o8x8" "$WORK/m.png" "$MAGICK" "$photo" -colorspace Gray -ordered-dither o8x8 -depth 1 "$WORK/m.png"
  best "netpbm pamditherbw -dither8" "$WORK/n.png" sh -c \
    "pngtopam '$photo' | ppmtopgm | pamditherbw -dither8 | pamtopnm | pnmtopng > '$WORK/n.png'"
}

sections=("$@")
[ ${#sections[@]} -gt 0 ] || sections=(dither)
for s in "${sections[@]}"; do
  if ! declare -F "section_$s" >/dev/null; then echo "peers.sh: no section '$s'" >&2; exit 2; fi
  "section_$s"
done
