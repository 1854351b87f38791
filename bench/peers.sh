#!/usr/bin/env bash
# Times pntg against the peers installed on this machine (netpbm,
# ImageMagick, GraphicsMagick, Pillow) on the same inputs in one run, and
# prints each one's time and its ratio to pntg. Every output is checked
# (against pntg's where all must agree, else for its size and colours), so a
# fast wrong answer is caught.
#
# usage: bench/peers.sh [SECTION...]     (default: every section)
#   decode   200 MacPaint files to PBM
#   encode   200 PBM pages to MacPaint
#   dither   a 6000 x 4000 colour PNG to 2 colours, Floyd-Steinberg and ordered
#
# Environment: PNTG (the pntg to time, default build/release/pntg), RUNS
# (timed runs per tool, the best counts; default 3), FILES (inputs, default
# 200), PYTHON (a Python 3 with Pillow, default the system's).
#
# A section is a function section_NAME that makes its inputs under $work,
# calls measure for pntg first and then for each peer, and ends with report.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
pntg=${PNTG:-$root/build/release/pntg}
runs=${RUNS:-3}
files=${FILES:-200}
python=${PYTHON:-$(command -v /usr/bin/python3 || command -v python3 || echo python3)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---------------------------------------------------------------- helpers --

have() { command -v "$1" >/dev/null 2>&1; }

# Seconds since the epoch, with nanoseconds.
now() { date +%s.%N; }

# The results of the current section: labels and best times, pntg first.
labels=()
seconds=()

# measure LABEL PREPARE COMMAND...: runs PREPARE (which empties the output
# folder) and then COMMAND, RUNS times (or MEASURE_RUNS times when that is
# set), and records the best time of COMMAND. A failing command ends the
# script.
measure() {
  local label=$1 prepare=$2
  shift 2
  local best="" run start end took
  for ((run = 0; run < ${MEASURE_RUNS:-$runs}; run++)); do
    "$prepare"
    start=$(now)
    if ! "$@" >"$work/measure.log" 2>&1; then
      echo "peers.sh: $label failed:" >&2
      tail -5 "$work/measure.log" >&2
      exit 1
    fi
    end=$(now)
    took=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
    if [[ -z $best ]] || awk -v t="$took" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$took; fi
  done
  labels+=("$label")
  seconds+=("$best")
}

# skip LABEL WHY: notes a peer that cannot be timed here.
skip() { printf '  %-40s %s\n' "$1" "skipped: $2"; }

# report TITLE: prints the section's table (ratios to the first entry,
# pntg as it runs by default) and the margin over the fastest peer (every
# entry whose label does not start with "pntg"), then clears the results.
report() {
  local title=$1 i base=${seconds[0]} fastest="" fastestLabel=""
  printf '\n%s\n' "$title"
  printf '  %-40s %10s %10s\n' "tool" "seconds" "x pntg"
  for i in "${!labels[@]}"; do
    printf '  %-40s %10s %10s\n' "${labels[$i]}" "${seconds[$i]}" \
      "$(awk -v t="${seconds[$i]}" -v b="$base" 'BEGIN { printf "%.1f", t / b }')"
    [[ ${labels[$i]} == pntg* ]] && continue
    if [[ -z $fastest ]] || awk -v t="${seconds[$i]}" -v f="$fastest" 'BEGIN { exit !(t < f) }'; then
      fastest=${seconds[$i]}
      fastestLabel=${labels[$i]}
    fi
  done
  if [[ -n $fastest ]]; then
    printf '  pntg is %s times as fast as the fastest peer (%s)\n' \
      "$(awk -v f="$fastest" -v b="$base" 'BEGIN { printf "%.1f", f / b }')" "$fastestLabel"
  fi
  labels=()
  seconds=()
}

# same_files DIR REFERENCE_DIR WHAT: every file of REFERENCE_DIR has an
# identical twin in DIR.
same_files() {
  local dir=$1 reference=$2 what=$3 f
  for f in "$reference"/*; do
    if ! cmp -s "$f" "$dir/${f##*/}"; then
      echo "peers.sh: $what gives other output for ${f##*/}" >&2
      exit 1
    fi
  done
}

# ----------------------------------------------------------------- inputs --

# macbinary FILE: the 128-byte MacBinary header of a MacPaint file of that
# name (type PNTG, creator MPNT), so that every peer finds the image where
# it looks for it (ImageMagick always skips 640 bytes).
macbinary() {
  local name=${1##*/}
  name=${name:0:63}
  printf "\\x00\\x$(printf %02x ${#name})%s" "$name"
  head -c $((63 - ${#name})) /dev/zero
  printf 'PNTGMPNT'
  head -c 55 /dev/zero
}

# picture N: a 576 x 720 (or smaller) PBM on stdout, made deterministically
# from N: text, noise, dithered ramps, craters and a test page in turn,
# from line art to nearly incompressible data.
ratios=(1/8 1/4 3/8 1/2 5/8 3/4 7/8)
picture() {
  local n=$1
  case $((n % 5)) in
    0) printf 'MacPaint picture %d\nof the peer benchmark\n' "$n" | pbmtext -builtin fixed | pamenlarge 3 ;;
    1) pbmnoise -randomseed "$n" -ratio "${ratios[n % 7]}" 576 720 ;;
    2) pgmramp -diag 576 720 | pamditherbw -floyd -randomseed "$n" | pamtopnm ;;
    3) pgmcrater -randomseed "$n" -width 576 -height 720 | pamditherbw -threshold | pamtopnm ;;
    4) pbmpage $((1 + n % 3)) | pamscale -xyfit 576 720 | pamditherbw -threshold | pamtopnm ;;
  esac 2>/dev/null
}

# make_macpaint_inputs DIR: FILES MacPaint files, packed by pbmtomacp.
make_macpaint_inputs() {
  local dir=$1 n name
  mkdir -p "$dir"
  for ((n = 0; n < files; n++)); do
    name=$(printf 'picture%03d' "$n")
    { macbinary "$name.mac"; picture "$n" | pbmtomacp; } >"$dir/$name.mac"
  done
}

# --------------------------------------------------------------- sections --

section_decode() {
  local in=$work/decode-in out=$work/decode-out reference=$work/decode-reference
  echo "decode: making $files MacPaint files with pbmtomacp..." >&2
  make_macpaint_inputs "$in"
  clear_out() { rm -rf "$out"; mkdir -p "$out"; }

  measure "pntg decode -o DIR --format pbm" clear_out "$pntg" decode -o "$out" --format pbm "$in"/*.mac
  mv "$out" "$reference"
  measure "pntg decode -j 1 (one file at a time)" clear_out "$pntg" decode -j 1 -o "$out" --format pbm "$in"/*.mac
  same_files "$out" "$reference" "pntg -j 1"

  if have macptopbm; then
    macptopbm_loop() { local f; for f in "$in"/*.mac; do macptopbm "$f" >"$out/$(basename "$f" .mac).pbm"; done; }
    measure "macptopbm, one process a file" clear_out macptopbm_loop
    same_files "$out" "$reference" macptopbm
  else
    skip "macptopbm" "not installed"
  fi
  # ImageMagick takes about a fifth of a second a file here, in one process
  # or in many: timed once.
  if have mogrify; then
    MEASURE_RUNS=1 measure "ImageMagick mogrify -format pbm" clear_out mogrify -path "$out" -format pbm "$in"/*.mac
    same_files "$out" "$reference" "ImageMagick"
  else
    skip "ImageMagick" "mogrify not installed"
  fi
  if have convert; then
    convert_loop() { local f; for f in "$in"/*.mac; do convert "mac:$f" "pbm:$out/$(basename "$f" .mac).pbm"; done; }
    MEASURE_RUNS=1 measure "ImageMagick convert, one process a file" clear_out convert_loop
    same_files "$out" "$reference" "ImageMagick convert"
  else
    skip "ImageMagick convert" "not installed"
  fi
  if have gm; then
    # gm puts the output directory in front of each input name as given.
    gm_mogrify() { (cd "$in" && gm mogrify -output-directory "$out" -format pbm ./*.mac); }
    measure "GraphicsMagick gm mogrify -format pbm" clear_out gm_mogrify
    same_files "$out" "$reference" "GraphicsMagick"
  else
    skip "GraphicsMagick" "gm not installed"
  fi
  report "decode: $files MacPaint files to PBM (best of $runs runs)"
}

section_encode() {
  local in=$work/encode-in out=$work/encode-out reference=$work/encode-reference n f name
  echo "encode: making $files PBM pages..." >&2
  mkdir -p "$in"
  # Whole 576 x 720 pages, so that both sides save each page as it is.
  for ((n = 0; n < files; n++)); do
    picture "$n" | pnmpad -white -width 576 -height 720 >"$in/$(printf 'page%03d' "$n").pbm" 2>/dev/null
  done
  clear_out() { rm -rf "$out"; mkdir -p "$out"; }

  measure "pntg encode -o DIR" clear_out "$pntg" encode -o "$out" "$in"/*.pbm
  mv "$out" "$reference"
  for f in "$reference"/*.mac; do
    name=${f##*/}
    if ! macptopbm "$f" 2>/dev/null | cmp -s - "$in/${name%.mac}.pbm"; then
      echo "peers.sh: macptopbm does not decode pntg's $name to its page" >&2
      exit 1
    fi
  done
  measure "pntg encode -j 1 (one file at a time)" clear_out "$pntg" encode -j 1 -o "$out" "$in"/*.pbm
  same_files "$out" "$reference" "pntg encode -j 1"

  if have pbmtomacp; then
    pbmtomacp_loop() { local f n; for f in "$in"/*.pbm; do n=${f##*/}; pbmtomacp "$f" >"$out/${n%.pbm}.mac"; done; }
    measure "pbmtomacp, one process a file" clear_out pbmtomacp_loop
    "$pntg" decode -o "$work/encode-check" --format pbm "$out"/*.mac >/dev/null
    same_files "$work/encode-check" "$in" "pntg decode of pbmtomacp's files"
  else
    skip "pbmtomacp" "not installed"
  fi
  # ImageMagick and GraphicsMagick read MacPaint files but do not write them.
  report "encode: $files PBM pages to MacPaint (best of $runs runs)"
}

# photo FILE: a 6000 x 4000 colour PNG that compresses and dithers like a
# photograph: smooth colour gradients under fine noise, made with Pillow.
photo() {
  "$python" - "$1" <<'PY'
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
}

# two_colours FILE WHAT: FILE is a 6000 x 4000 image of black and white
# whose share of white is within 25 points of pntg's (the first one
# checked); the peers differ in how they weigh grey (netpbm dithers in
# linear light, so its pictures come out darker).
white_share=""
two_colours() {
  local share
  share=$("$python" - "$1" <<'PY'
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
colors = im.getcolors(3)
assert im.size == (6000, 4000) and colors and {c for _, c in colors} <= {(0, 0, 0), (255, 255, 255)}
print(round(100 * sum(n for n, c in colors if c == (255, 255, 255)) / (6000 * 4000)))
PY
  ) || { echo "peers.sh: $2 did not write a black-and-white 6000 x 4000 image" >&2; exit 1; }
  [[ -n $white_share ]] || white_share=$share
  if ((share < white_share - 25 || share > white_share + 25)); then
    echo "peers.sh: $2 gives $share% white, pntg $white_share%" >&2
    exit 1
  fi
}

section_dither() {
  local in=$work/photo.png out=$work/dither-out magick
  if ! "$python" -c 'import PIL' 2>/dev/null; then
    skip "dither" "Pillow (python3-pil) is needed to make the input"
    return
  fi
  echo "dither: making a 6000 x 4000 colour PNG with Pillow..." >&2
  photo "$in"
  clear_out() { rm -rf "$out"; mkdir -p "$out"; }
  # ImageMagick's own program, not a wrapper script that may stand in front of it.
  magick=$(command -v convert-im6.q16 || command -v convert || true)
  white_share=""

  measure "pntg dither --method floyd" clear_out "$pntg" dither --colors 2 --method floyd "$in" "$out/pntg.png"
  two_colours "$out/pntg.png" "pntg dither"
  if [[ -n $magick ]]; then
    measure "ImageMagick convert -monochrome" clear_out "$magick" "$in" -dither FloydSteinberg -monochrome "$out/im.png"
    two_colours "$out/im.png" "ImageMagick"
  else
    skip "ImageMagick" "convert not installed"
  fi
  if have pamditherbw && have pnmtopng; then
    netpbm_fs() { pngtopam "$in" | ppmtopgm | pamditherbw -fs | pamtopnm | pnmtopng >"$out/netpbm.png"; }
    measure "netpbm pamditherbw -fs" clear_out netpbm_fs
    two_colours "$out/netpbm.png" "netpbm"
  else
    skip "netpbm" "pamditherbw not installed"
  fi
  pillow_fs() {
    "$python" -c "from PIL import Image; Image.open('$in').convert('1', dither=Image.Dither.FLOYDSTEINBERG).save('$out/pil.png')"
  }
  measure "Pillow convert('1')" clear_out pillow_fs
  two_colours "$out/pil.png" "Pillow"
  report "dither: 6000 x 4000 colour PNG to black and white, Floyd-Steinberg (best of $runs runs)"

  white_share=""
  measure "pntg dither --method ordered" clear_out "$pntg" dither --colors 2 --method ordered "$in" "$out/pntg.png"
  two_colours "$out/pntg.png" "pntg dither --method ordered"
  if [[ -n $magick ]]; then
    measure "ImageMagick -ordered-dither o8x8" clear_out "$magick" "$in" -colorspace Gray -ordered-dither o8x8 -depth 1 "$out/im.png"
    two_colours "$out/im.png" "ImageMagick ordered"
  fi
  if have pamditherbw && have pnmtopng; then
    netpbm_ordered() { pngtopam "$in" | ppmtopgm | pamditherbw -dither8 | pamtopnm | pnmtopng >"$out/netpbm.png"; }
    measure "netpbm pamditherbw -dither8" clear_out netpbm_ordered
    two_colours "$out/netpbm.png" "netpbm ordered"
  fi
  report "dither: 6000 x 4000 colour PNG to black and white, ordered 8 x 8 (best of $runs runs)"
  skip "Pillow" "has no ordered dither"
}

# ------------------------------------------------------------------- main --

sections=("$@")
if ((${#sections[@]} == 0)); then
  sections=(decode encode dither)
fi
if [[ ! -x $pntg ]]; then
  echo "peers.sh: $pntg is missing; build it first (cmake --preset release && cmake --build --preset release)" >&2
  exit 1
fi
for section in "${sections[@]}"; do
  if ! declare -F "section_$section" >/dev/null; then
    echo "peers.sh: unknown section '$section'" >&2
    exit 2
  fi
  "section_$section"
done
