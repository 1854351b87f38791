#!/usr/bin/env bash
# Times pntg against the peers installed on this machine (netpbm,
# ImageMagick, GraphicsMagick, Pillow, libjpeg's djpeg) on the same inputs in
# one run, beside a floor: pntg-floor doing the same file work (the same
# inputs read, outputs of the same sizes written, with the same threads) and
# nothing else. Every contender runs on the same processors (CORES, as
# bench/peers_frame.sh says): pntg with a job a processor, each peer's loop
# over files in as many lanes, and each again on one processor, pntg with one
# job against the peer as one lane. Each section prints every time as a
# multiple of pntg's on the same processors, pntg's time as a multiple of the
# floor's and its margin over the fastest peer, both on all the processors
# and on one. Every output is checked (against pntg's where all must agree,
# else for its size and colours), so a fast wrong answer is caught. A peer's
# loop runs the peer and nothing else per file: names are made with the
# shell's own expansions, never a command.
#
# usage: bench/peers.sh [SECTION...]     (default: every section)
#   decode   200 MacPaint files to PBM
#   png      200 MacPaint files to PNG (pntg's default output), against PBM
#   encode   200 PBM pages to MacPaint
#   one      one process a file: info, decode and encode of single files
#   dither   a 6000 x 4000 colour PNG to 2 colours, Floyd-Steinberg and ordered
#   photo    a 6000 x 4000 colour PNG to a MacPaint page, and pntg's peak memory
#   bigjpeg  the same photograph as a JPEG to a page, beside djpeg's decodes
#   jpeg     200 JPEG photographs of 1000 x 750 to MacPaint pages
#   sheet    a contact sheet of 200 MacPaint files, labelled thumbnails in rows
#
# Environment: PNTG (the pntg to time, default build/release/pntg), FLOOR
# (pntg-floor, default build/release/bench/pntg-floor), RUNS (timed runs per
# tool, the median counts; default 5), FILES (inputs, default 200), PYTHON (a
# Python 3 with Pillow, default the system's), CORES (the processors, default
# the first eight this script may use).
#
# A section is a function section_NAME that makes its inputs under $work,
# calls measure for pntg first and then for the floor and each peer, and
# ends with report.
set -euo pipefail

files=${FILES:-200}
# shellcheck source=bench/peers_frame.sh
source "$(dirname "$0")/peers_frame.sh"

# ----------------------------------------------------------------- inputs --

# macpaint_inputs: makes FILES MacPaint files, packed by pbmtomacp, in
# $work/macpaint (once for every section that needs them).
macpaint_inputs() {
  local dir=$work/macpaint n name
  [[ -d $dir ]] && return
  echo "making $files MacPaint files with pbmtomacp..." >&2
  mkdir -p "$dir"
  for ((n = 0; n < files; n++)); do
    printf -v name 'picture%03d' "$n"
    { macbinary "$name.mac"; picture "$n" | pbmtomacp; } >"$dir/$name.mac"
  done
}

# page_inputs: makes FILES whole 576 x 720 PBM pages in $work/pages (once),
# so that every tool saves each page as it is.
page_inputs() {
  local dir=$work/pages n name
  [[ -d $dir ]] && return
  echo "making $files PBM pages..." >&2
  mkdir -p "$dir"
  for ((n = 0; n < files; n++)); do
    printf -v name 'page%03d' "$n"
    picture "$n" | pnmpad -white -width 576 -height 720 >"$dir/$name.pbm" 2>/dev/null
  done
}

# jpeg_inputs: FILES JPEG photographs of 1000 x 750 in $work/jpeg (once),
# made by cjpeg at qualities from 70 to 94 from ppmforge's clouds, night
# skies and planets.
jpeg_inputs() {
  local dir=$work/jpeg n name kinds=(-clouds -night "")
  [[ -d $dir ]] && return
  echo "making $files JPEG photographs with ppmforge and cjpeg..." >&2
  mkdir -p "$dir"
  for ((n = 0; n < files; n++)); do
    printf -v name 'photo%03d' "$n"
    # shellcheck disable=SC2086 # the planet is ppmforge's default: no option
    ppmforge ${kinds[n % 3]} -width 1000 -height 750 -seed "$n" 2>/dev/null |
      cjpeg -quality $((70 + n % 25)) >"$dir/$name.jpg"
  done
}

# --------------------------------------------------------------- sections --

out=$work/out
clear_out() { rm -rf "$out"; mkdir -p "$out"; }

# check_decode WHAT: every PBM in $out is pntg's.
check_decode() { same_files "$out" "$work/decode-reference" "$1"; }

# macptopbm_files FILE...: macptopbm of each file, to its PBM in $out.
macptopbm_files() { local f n; for f; do n=${f##*/}; "${bin[macptopbm]}" "$f" >"$out/${n%.mac}.pbm"; done; }

# pbmtomacp_files FILE...: pbmtomacp of each PBM, to its MacPaint file in $out.
pbmtomacp_files() { local f n; for f; do n=${f##*/}; "${bin[pbmtomacp]}" "$f" >"$out/${n%.pbm}.mac"; done; }

section_decode() {
  local in=$work/macpaint reference=$work/decode-reference
  macpaint_inputs
  measure "pntg decode -o DIR --format pbm" clear_out "$pntg" decode -o "$out" --format pbm "$in"/*.mac
  rm -rf "$reference"
  mv "$out" "$reference"
  sizes_of "$reference" .pbm "$in"/*.mac >"$work/decode-sizes"
  measure "floor: read, write $jobs at a time" clear_out floor_batch "$out" .pbm "$work/decode-sizes" "$in"/*.mac
  MEASURE_CORES=$oneCore measure "${oneCoreLabel}pntg decode -j 1" clear_out "$pntg" decode -j 1 -o "$out" --format pbm "$in"/*.mac
  check_decode "pntg -j 1"
  MEASURE_CORES=$oneCore measure "${oneCoreLabel}floor: read, write one at a time" clear_out \
    "$floor" batch -j 1 -o "$out" -e .pbm -s "$work/decode-sizes" "$in"/*.mac

  if have macptopbm; then
    peer_files "macptopbm, one process a file" check_decode macptopbm_files "$in"/*.mac
  else
    skip "macptopbm" "not installed"
  fi
  # ImageMagick takes about a fifth of a second a file here, in one process
  # or in many: timed once.
  if have mogrify mogrify-im6.q16; then
    mogrify_files() { "${bin[mogrify]}" -path "$out" -format pbm "$@"; }
    MEASURE_RUNS=1 peer_files "ImageMagick mogrify -format pbm (once)" check_decode mogrify_files "$in"/*.mac
  else
    skip "ImageMagick" "mogrify not installed"
  fi
  if have convert convert-im6.q16; then
    convert_files() { local f n; for f; do n=${f##*/}; "${bin[convert]}" "mac:$f" "pbm:$out/${n%.mac}.pbm"; done; }
    MEASURE_RUNS=1 peer_files "ImageMagick convert, one process a file (once)" check_decode convert_files "$in"/*.mac
  else
    skip "ImageMagick convert" "not installed"
  fi
  if have gm; then
    # gm puts the output directory in front of each input name as given, so
    # it runs in the input folder, on the names alone.
    gm_pbm_files() (
      local names=("${@##*/}")
      cd "$in" && "${bin[gm]}" mogrify -output-directory "$out" -format pbm "${names[@]/#/./}"
    )
    peer_files "GraphicsMagick gm mogrify -format pbm" check_decode gm_pbm_files "$in"/*.mac
  else
    skip "GraphicsMagick" "gm not installed"
  fi
  report "decode: $files MacPaint files to PBM"
}

# png_pixels_match DIR WHAT: every PNG of DIR holds the pixels of the PBM
# of the same name in the decode reference (checked untimed, with netpbm).
png_pixels_match() {
  local dir=$1 what=$2 f n
  for f in "$work/decode-reference"/*.pbm; do
    n=${f##*/}
    if ! pngtopnm "$dir/${n%.pbm}.png" 2>/dev/null | cmp -s - "$f"; then
      echo "peers.sh: $what gives other pixels for ${n%.pbm}.png" >&2
      exit 1
    fi
  done
}

# total_bytes DIR: the bytes of every file in DIR.
total_bytes() { du -sb --apparent-size "$1" | cut -f1; }

# check_png WHAT: every PNG in $out holds pntg's pixels.
check_png() { png_pixels_match "$out" "$1"; }

section_png() {
  local in=$work/macpaint reference=$work/png-reference pbmSeconds pngSeconds pngBytes level6Bytes
  macpaint_inputs
  [[ -d $work/decode-reference ]] || "$pntg" decode -o "$work/decode-reference" --format pbm "$in"/*.mac
  measure "pntg decode -o DIR (PNG)" clear_out "$pntg" decode -o "$out" "$in"/*.mac
  rm -rf "$reference"
  mv "$out" "$reference"
  png_pixels_match "$reference" "pntg"
  sizes_of "$reference" .png "$in"/*.mac >"$work/png-sizes"
  measure "floor: read, write $jobs at a time" clear_out floor_batch "$out" .png "$work/png-sizes" "$in"/*.mac
  measure "pntg decode -o DIR --format pbm" clear_out "$pntg" decode -o "$out" --format pbm "$in"/*.mac
  pbmSeconds=${seconds[-1]}
  pngSeconds=${seconds[0]}
  pngBytes=$(total_bytes "$reference")
  level6Bytes=""
  if "$pntg" decode --help | grep -q -- --png-level; then
    measure "pntg decode -o DIR --png-level 6" clear_out "$pntg" decode -o "$out" --png-level 6 "$in"/*.mac
    png_pixels_match "$out" "pntg --png-level 6"
    level6Bytes=$(total_bytes "$out")
  fi
  MEASURE_CORES=$oneCore measure "${oneCoreLabel}pntg decode -j 1 (PNG)" clear_out "$pntg" decode -j 1 -o "$out" "$in"/*.mac
  check_png "pntg -j 1"
  if have gm; then
    gm_png_files() (
      local names=("${@##*/}")
      cd "$in" && "${bin[gm]}" mogrify -output-directory "$out" -format png "${names[@]/#/./}"
    )
    peer_files "GraphicsMagick gm mogrify -format png" check_png gm_png_files "$in"/*.mac
  else
    skip "GraphicsMagick" "gm not installed"
  fi
  if have macptopbm && have pnmtopng; then
    netpbm_png_files() {
      local f n
      for f; do n=${f##*/}; "${bin[macptopbm]}" "$f" | "${bin[pnmtopng]}" >"$out/${n%.mac}.png"; done
    }
    peer_files "netpbm macptopbm | pnmtopng, a pipe a file" check_png netpbm_png_files "$in"/*.mac
  else
    skip "netpbm" "macptopbm or pnmtopng not installed"
  fi
  report "png: $files MacPaint files to PNG"
  printf '  PNG output takes %s times PBM output (medians)\n' "$(ratio "$pngSeconds" "$pbmSeconds")"
  # The two in turn, RUNS pairs, so that each pair saw the same load.
  local pair png pbm pairs=()
  for ((pair = 0; pair < runs; pair++)); do
    clear_out
    png=$(time_once "$pntg" decode -o "$out" "$in"/*.mac) || exit 1
    clear_out
    pbm=$(time_once "$pntg" decode -o "$out" --format pbm "$in"/*.mac) || exit 1
    pairs+=("$(ratio "$png" "$pbm")")
  done
  printf '  PNG over PBM output, run in turn, pair by pair: %s (at most %s)\n' "${pairs[*]}" \
    "$(printf '%s\n' "${pairs[@]}" | sort -g | tail -1)"
  if [[ -n $level6Bytes ]]; then
    printf '  PNG files: %s bytes, %s times those of zlib level 6 (%s bytes)\n' \
      "$pngBytes" "$(ratio "$pngBytes" "$level6Bytes")" "$level6Bytes"
  fi
}

# same_pages DIR REFERENCE_DIR WHAT: every MacPaint file of REFERENCE_DIR
# has a twin in DIR that differs at most in its MacBinary header (the first
# 128 bytes), which holds the time it was written.
same_pages() {
  local dir=$1 reference=$2 what=$3 f
  for f in "$reference"/*; do
    if ! cmp -s -i 128 "$f" "$dir/${f##*/}"; then
      echo "peers.sh: $what gives other output for ${f##*/}" >&2
      exit 1
    fi
  done
}

section_encode() {
  local in=$work/pages reference=$work/encode-reference f name
  page_inputs
  measure "pntg encode -o DIR" clear_out "$pntg" encode -o "$out" "$in"/*.pbm
  rm -rf "$reference"
  mv "$out" "$reference"
  for f in "$reference"/*.mac; do
    name=${f##*/}
    if ! macptopbm "$f" 2>/dev/null | cmp -s - "$in/${name%.mac}.pbm"; then
      echo "peers.sh: macptopbm does not decode pntg's $name to its page" >&2
      exit 1
    fi
  done
  sizes_of "$reference" .mac "$in"/*.pbm >"$work/encode-sizes"
  measure "floor: read, write $jobs at a time" clear_out floor_batch "$out" .mac "$work/encode-sizes" "$in"/*.pbm
  MEASURE_CORES=$oneCore measure "${oneCoreLabel}pntg encode -j 1" clear_out "$pntg" encode -j 1 -o "$out" "$in"/*.pbm
  same_pages "$out" "$reference" "pntg encode -j 1"
  MEASURE_CORES=$oneCore measure "${oneCoreLabel}floor: read, write one at a time" clear_out \
    "$floor" batch -j 1 -o "$out" -e .mac -s "$work/encode-sizes" "$in"/*.pbm

  if have pbmtomacp; then
    # pbmtomacp packs its own way: its files are checked by their pixels.
    check_encode() {
      "$pntg" decode -o "$work/encode-check" --format pbm "$out"/*.mac >/dev/null
      same_files "$work/encode-check" "$in" "pntg decode of $1's files"
    }
    peer_files "pbmtomacp, one process a file" check_encode pbmtomacp_files "$in"/*.pbm
  else
    skip "pbmtomacp" "not installed"
  fi
  # ImageMagick and GraphicsMagick read MacPaint files but do not write them.
  report "encode: $files PBM pages to MacPaint"
}

# measure_host_floor LABEL LOOP: times LOOP when pntg-host-floor is built
# beside the pntg timed (it is not beside an installed one).
measure_host_floor() {
  if [[ -x $hostFloor && -f $module ]]; then
    measure "$1" clear_out "$2"
  else
    skip "$1" "no $hostFloor"
  fi
}

# Single files, one process each, started by the same loop for every tool:
# what start-up costs. The outputs go to the same files for every tool.
# Beside pntg-floor, a C program of the C library alone, runs
# pntg-host-floor: the same file work by a program that starts as pntg
# does (libpntgsys.so needed, the module loaded with dlopen), so that the
# table shows what the design's start-up costs apart from pntg's own work.
section_one() {
  local macs=$work/macpaint pages=$work/pages
  local hostFloor=${HOST_FLOOR:-${pntg%/*}/pntg-host-floor} module=${pntg%/*}/libpntg.so
  local gate=${floor%/*}/pntg-syscall-gate
  macpaint_inputs
  page_inputs
  # The dynamic loader's system calls go through int 0x80, the C library's
  # through the vDSO: what each costs here bounds a 32-bit start-up.
  if [[ -x $gate ]]; then
    printf '\nsystem calls of a 32-bit process on this machine:\n'
    "$gate" | sed 's/^/  /'
  fi
  [[ -d $work/decode-reference ]] || "$pntg" decode -o "$work/decode-reference" --format pbm "$macs"/*.mac

  info_loop() { local f; for f in "$macs"/*.mac; do "$pntg" info "$f" >"$out/info"; done; }
  measure "pntg info FILE, one process a file" clear_out info_loop
  grep -q 'MacPaint image, 576 x 720' "$out/info" || { echo "peers.sh: pntg info gives $(cat "$out/info")" >&2; exit 1; }
  local bytes
  bytes=$(stat -c %s "$out/info")
  floor_info() { local f; for f in "$macs"/*.mac; do "$floor" one "$f" "$bytes" >"$out/info"; done; }
  measure "floor: read FILE, write a line" clear_out floor_info
  host_floor_info() { local f; for f in "$macs"/*.mac; do "$hostFloor" one "$f" "$bytes" "$module" >"$out/info"; done; }
  measure_host_floor "floor as a host: the same" host_floor_info
  if have macptopbm; then
    macptopbm_null() { local f; for f in "$macs"/*.mac; do "${bin[macptopbm]}" "$f" >/dev/null; done; }
    measure "macptopbm FILE >/dev/null" clear_out macptopbm_null
  fi
  report "one: pntg info, one process a file ($files files)"

  decode_loop() { local f n; for f in "$macs"/*.mac; do n=${f##*/}; "$pntg" decode "$f" - >"$out/${n%.mac}.pbm"; done; }
  measure "pntg decode FILE -, one process a file" clear_out decode_loop
  same_files "$out" "$work/decode-reference" "pntg decode FILE -"
  bytes=$(stat -c %s "$out/picture000.pbm")
  floor_decode() { local f n; for f in "$macs"/*.mac; do n=${f##*/}; "$floor" one "$f" "$bytes" >"$out/${n%.mac}.pbm"; done; }
  measure "floor: read FILE, write a page" clear_out floor_decode
  host_floor_decode() { local f n; for f in "$macs"/*.mac; do n=${f##*/}; "$hostFloor" one "$f" "$bytes" "$module" >"$out/${n%.mac}.pbm"; done; }
  measure_host_floor "floor as a host: the same" host_floor_decode
  if have macptopbm; then
    measure "macptopbm FILE, one process a file" clear_out macptopbm_files "$macs"/*.mac
  fi
  report "one: pntg decode to standard output, one process a file ($files files)"

  # pntg encode writes to standard output when told "-"; a pntg that cannot
  # is timed writing the named file.
  local toStdout=0
  if "$pntg" encode "$pages/page000.pbm" - 2>/dev/null | macptopbm 2>/dev/null | cmp -s - "$pages/page000.pbm"; then
    toStdout=1
  fi
  rm -f ./-
  encode_loop() {
    local f n
    for f in "$pages"/*.pbm; do
      n=${f##*/}
      if ((toStdout)); then "$pntg" encode "$f" - >"$out/${n%.pbm}.mac"; else "$pntg" encode "$f" "$out/${n%.pbm}.mac"; fi
    done
  }
  measure "pntg encode FILE $( ((toStdout)) && echo - || echo OUT), one process a file" clear_out encode_loop
  local sizes
  mapfile -t sizes < <(sizes_of "$out" .mac "$pages"/*.pbm)
  floor_encode() {
    local f n i=0
    for f in "$pages"/*.pbm; do n=${f##*/}; "$floor" one "$f" "${sizes[i++]}" >"$out/${n%.pbm}.mac"; done
  }
  measure "floor: read FILE, write its MacPaint size" clear_out floor_encode
  host_floor_encode() {
    local f n i=0
    for f in "$pages"/*.pbm; do n=${f##*/}; "$hostFloor" one "$f" "${sizes[i++]}" "$module" >"$out/${n%.pbm}.mac"; done
  }
  measure_host_floor "floor as a host: the same" host_floor_encode
  if have pbmtomacp; then
    measure "pbmtomacp FILE, one process a file" clear_out pbmtomacp_files "$pages"/*.pbm
  fi
  report "one: pntg encode, one process a file ($files files)"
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

# photo_input: makes $work/photo.png (once).
photo_input() {
  [[ -f $work/photo.png ]] && return
  echo "making a 6000 x 4000 colour PNG with Pillow..." >&2
  photo "$work/photo.png"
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

# check_dithered WHAT: $out/dithered.png is black and white as pntg's is.
check_dithered() { two_colours "$out/dithered.png" "$1"; }

section_dither() {
  local in=$work/photo.png
  if ! "$python" -c 'import PIL' 2>/dev/null; then
    skip "dither" "Pillow (python3-pil) is needed to make the input"
    return
  fi
  photo_input
  white_share=""

  measure "pntg dither --method floyd" clear_out "$pntg" dither --colors 2 --method floyd "$in" "$out/dithered.png"
  check_dithered "pntg dither"
  stat -c %s "$out/dithered.png" >"$work/dither-sizes"
  measure "floor: read, write" clear_out floor_batch "$out" .png "$work/dither-sizes" "$in"
  MEASURE_CORES=$oneCore measure "${oneCoreLabel}pntg dither --method floyd" clear_out \
    "$pntg" dither --colors 2 --method floyd "$in" "$out/dithered.png"
  check_dithered "pntg dither on one core"
  if have convert convert-im6.q16; then
    peer_once "ImageMagick convert -monochrome" check_dithered \
      "${bin[convert]}" "$in" -dither FloydSteinberg -monochrome "$out/dithered.png"
  else
    skip "ImageMagick" "convert not installed"
  fi
  if have_all pngtopam ppmtopgm pamditherbw pamtopnm pnmtopng; then
    netpbm_fs() {
      "${bin[pngtopam]}" "$in" | "${bin[ppmtopgm]}" | "${bin[pamditherbw]}" -fs | "${bin[pamtopnm]}" |
        "${bin[pnmtopng]}" >"$out/dithered.png"
    }
    peer_once "netpbm pamditherbw -fs" check_dithered netpbm_fs
  else
    skip "netpbm" "pamditherbw not installed"
  fi
  peer_once "Pillow convert('1')" check_dithered "$python" -c \
    "from PIL import Image; Image.open('$in').convert('1', dither=Image.Dither.FLOYDSTEINBERG).save('$out/dithered.png')"
  report "dither: 6000 x 4000 colour PNG to black and white, Floyd-Steinberg"

  white_share=""
  measure "pntg dither --method ordered" clear_out "$pntg" dither --colors 2 --method ordered "$in" "$out/dithered.png"
  check_dithered "pntg dither --method ordered"
  stat -c %s "$out/dithered.png" >"$work/dither-sizes"
  measure "floor: read, write" clear_out floor_batch "$out" .png "$work/dither-sizes" "$in"
  MEASURE_CORES=$oneCore measure "${oneCoreLabel}pntg dither --method ordered" clear_out \
    "$pntg" dither --colors 2 --method ordered "$in" "$out/dithered.png"
  check_dithered "pntg dither --method ordered on one core"
  if have convert convert-im6.q16; then
    peer_once "ImageMagick -ordered-dither o8x8" check_dithered \
      "${bin[convert]}" "$in" -colorspace Gray -ordered-dither o8x8 -depth 1 "$out/dithered.png"
  fi
  if have_all pngtopam ppmtopgm pamditherbw pamtopnm pnmtopng; then
    netpbm_ordered() {
      "${bin[pngtopam]}" "$in" | "${bin[ppmtopgm]}" | "${bin[pamditherbw]}" -dither8 | "${bin[pamtopnm]}" |
        "${bin[pnmtopng]}" >"$out/dithered.png"
    }
    peer_once "netpbm pamditherbw -dither8" check_dithered netpbm_ordered
  fi
  report "dither: 6000 x 4000 colour PNG to black and white, ordered 8 x 8"
  skip "Pillow" "has no ordered dither"
}

# is_page FILE WHAT: FILE is a MacPaint file that macptopbm decodes to a
# 576 x 720 page with some black and some white on it.
is_page() {
  local counts
  counts=$(macptopbm "$1" 2>/dev/null | pamtopnm | pnmtopnm -plain 2>/dev/null | tail -n +3 | tr -cd '01' | fold -w1 | sort | uniq -c | wc -l) || counts=0
  if ((counts != 2)); then
    echo "peers.sh: $2 did not write a MacPaint page of black and white" >&2
    exit 1
  fi
}

# check_page WHAT: $out/page.mac is a page of black and white.
check_page() { is_page "$out/page.mac" "$1"; }

# A photograph to a MacPaint page: scaled to fit the page, dithered with
# Floyd-Steinberg and packed. The peers cannot write MacPaint files, so each
# pipeline ends in pbmtomacp.
section_photo() {
  local in=$work/photo.png imageBytes
  if ! "$python" -c 'import PIL' 2>/dev/null; then
    skip "photo" "Pillow (python3-pil) is needed to make the input"
    return
  fi
  photo_input

  measure "pntg encode photo.png OUT.mac" clear_out "$pntg" encode "$in" "$out/page.mac"
  check_page "pntg encode"
  stat -c %s "$out/page.mac" >"$work/photo-sizes"
  measure "floor: read, write" clear_out floor_batch "$out" .mac "$work/photo-sizes" "$in"
  MEASURE_CORES=$oneCore measure "${oneCoreLabel}pntg encode photo.png OUT.mac" clear_out "$pntg" encode "$in" "$out/page.mac"
  check_page "pntg encode on one core"
  if have pbmtomacp; then
    pillow_page() {
      "$python" -c "import sys
from PIL import Image
im = Image.open('$in').convert('L')
im.thumbnail((576, 720), Image.BILINEAR)
im.convert('1', dither=Image.Dither.FLOYDSTEINBERG).save(sys.stdout.buffer, 'PPM')" | "${bin[pbmtomacp]}" >"$out/page.mac"
    }
    peer_once "Pillow thumbnail, convert('1') | pbmtomacp" check_page pillow_page
    if have gm; then
      gm_page() { "${bin[gm]}" convert "$in" -resize 576x720 -monochrome pbm:- | "${bin[pbmtomacp]}" >"$out/page.mac"; }
      peer_once "gm convert -resize -monochrome | pbmtomacp" check_page gm_page
    fi
    if have convert convert-im6.q16; then
      im_page() { "${bin[convert]}" "$in" -resize 576x720 -monochrome pbm:- | "${bin[pbmtomacp]}" >"$out/page.mac"; }
      peer_once "ImageMagick convert -resize -monochrome | pbmtomacp" check_page im_page
    fi
    if have_all pngtopam pamscale ppmtopgm pamditherbw pamtopnm; then
      netpbm_page() {
        "${bin[pngtopam]}" "$in" | "${bin[pamscale]}" -xyfit 576 720 | "${bin[ppmtopgm]}" | "${bin[pamditherbw]}" -fs |
          "${bin[pamtopnm]}" | "${bin[pbmtomacp]}" >"$out/page.mac"
      }
      peer_once "netpbm pngtopam | pamscale | pamditherbw | pbmtomacp" check_page netpbm_page
    fi
  else
    skip "the peers" "pbmtomacp is not installed"
  fi
  report "photo: 6000 x 4000 colour PNG to a MacPaint page"

  # Peak memory against the image's own bytes (6000 x 4000 x 3), untimed.
  imageBytes=$((6000 * 4000 * 3))
  local kib command
  for command in encode dither show; do
    case $command in
      encode) kib=$(peak_kib "$pntg" encode "$in" "$out/memory.mac") ;;
      dither) kib=$(peak_kib "$pntg" dither --colors 2 "$in" "$out/memory.png") ;;
      show) kib=$(peak_kib "$pntg" show "$in") ;;
    esac
    printf '  peak memory of pntg %s: %d KiB, %s times the image (%d KiB)\n' \
      "$command" "$kib" "$(ratio "$((kib * 1024))" "$imageBytes")" "$((imageBytes / 1024))"
  done
}

# A 24-megapixel JPEG photograph (the 6000 x 4000 picture at quality 90) to
# a MacPaint page, beside djpeg's whole decode of it and its decode at an
# eighth of the size (what a page of 576 x 720 needs at the least).
section_bigjpeg() {
  local in=$work/photo.jpg
  if ! "$python" -c 'import PIL' 2>/dev/null || ! have_all djpeg cjpeg pngtopam; then
    skip "bigjpeg" "Pillow, djpeg and cjpeg (libjpeg-turbo-progs) and pngtopam are needed"
    return
  fi
  photo_input
  [[ -f $in ]] || "${bin[pngtopam]}" "$work/photo.png" | "${bin[cjpeg]}" -quality 90 >"$in"

  measure "pntg encode photo.jpg OUT.mac" clear_out "$pntg" encode "$in" "$out/page.mac"
  check_page "pntg encode"
  local pntgSeconds=${seconds[-1]}
  MEASURE_CORES=$oneCore measure "${oneCoreLabel}pntg encode photo.jpg OUT.mac" clear_out "$pntg" encode "$in" "$out/page.mac"
  check_page "pntg encode on one core"
  # The decodes alone, written nowhere: not peers of the page (their
  # lines start with "floor" so that the table counts them apart).
  djpeg_full() { "${bin[djpeg]}" "$in" >/dev/null; }
  djpeg_eighth() { "${bin[djpeg]}" -scale 1/8 "$in" >/dev/null; }
  measure "floor: djpeg -scale 1/8 (decode at an eighth)" clear_out djpeg_eighth
  measure "floor: djpeg (the whole decode)" clear_out djpeg_full
  local fullSeconds=${seconds[-1]}
  if have pbmtomacp; then
    # Pillow's draft mode asks libjpeg for the smallest scale at least the
    # size given.
    pillow_jpeg_page() {
      "$python" -c "import sys
from PIL import Image
im = Image.open('$in')
im.draft('L', (576, 720))
im = im.convert('L')
im.thumbnail((576, 720), Image.BILINEAR)
im.convert('1', dither=Image.Dither.FLOYDSTEINBERG).save(sys.stdout.buffer, 'PPM')" | "${bin[pbmtomacp]}" >"$out/page.mac"
    }
    peer_once "Pillow draft, thumbnail, convert('1') | pbmtomacp" check_page pillow_jpeg_page
    if have gm; then
      # -size tells gm's JPEG reader the size wanted, so that it decodes scaled.
      gm_jpeg_page() {
        "${bin[gm]}" convert -size 576x720 "$in" -resize 576x720 -monochrome pbm:- | "${bin[pbmtomacp]}" >"$out/page.mac"
      }
      peer_once "gm convert -size -resize -monochrome | pbmtomacp" check_page gm_jpeg_page
    fi
  else
    skip "the peers" "pbmtomacp is not installed"
  fi
  report "bigjpeg: 6000 x 4000 JPEG photograph to a MacPaint page"
  printf '  pntg encode takes %s times the whole djpeg decode\n' "$(ratio "$pntgSeconds" "$fullSeconds")"
}

# is_sheet FILE WHAT: FILE is a PNG at least WIDTH pixels wide with grey on
# it (thumbnails, not a blank page).
is_sheet() {
  local file=$1 what=$2 width=$3 mean
  read -r _ _ w _ < <(pngtopam "$file" | pamfile 2>/dev/null | tr -d ',' | awk '{ print $1, $2, $4, $6 }') || w=0
  mean=$(pngtopam "$file" | pamsumm -mean -brief -normalize 2>/dev/null || echo 1)
  if ((w < width)) || awk -v m="$mean" 'BEGIN { exit !(m > 0.98) }'; then
    echo "peers.sh: $what did not draw a sheet of thumbnails (width $w, mean $mean)" >&2
    exit 1
  fi
}

# A contact sheet: a thumbnail of 144 x 180 pixels (a quarter of the page) of
# each of the MacPaint files, labelled with its name, six to a row, as one
# PNG. netpbm has no MacPaint sheet of its own: each file is decoded by
# macptopbm first and pnmindex lays the pages out.
section_sheet() {
  local in=$work/macpaint font
  if ! have pngtopam || ! have pamsumm; then
    skip "sheet" "netpbm is needed to check the sheets"
    return
  fi
  macpaint_inputs
  measure "pntg sheet DIR -o sheet.png" clear_out "$pntg" sheet "$in" -o "$out/sheet.png"
  is_sheet "$out/sheet.png" "pntg sheet" 900
  # The floor reads every file and writes the sheet's bytes, a share a file.
  local share=$(($(stat -c %s "$out/sheet.png") / files)) n
  for ((n = 0; n < files; n++)); do echo "$share"; done >"$work/sheet-sizes"
  measure "floor: read, write $jobs at a time" clear_out floor_batch "$out" .part "$work/sheet-sizes" "$in"/*.mac
  MEASURE_CORES=$oneCore measure "${oneCoreLabel}pntg sheet -j 1" clear_out "$pntg" sheet -j 1 "$in" -o "$out/sheet.png"
  is_sheet "$out/sheet.png" "pntg sheet -j 1" 900
  if have_all macptopbm pnmindex pnmtopng; then
    # netpbm_sheet RUN FILE...: each file decoded by macptopbm (RUN: lanes,
    # or in_turn for one lane), then the pages laid out by pnmindex.
    netpbm_sheet() {
      local run=$1
      shift
      "$run" macptopbm_files "$@"
      "${bin[pnmindex]}" -size 180 -across 6 "$out"/*.pbm | "${bin[pnmtopng]}" >"$out/netpbm.png"
    }
    in_turn() { "$@"; }
    measure "macptopbm a file in $jobs lanes, then pnmindex | pnmtopng" clear_out netpbm_sheet lanes "$in"/*.mac
    is_sheet "$out/netpbm.png" "netpbm" 800
    MEASURE_CORES=$oneCore measure "${oneCoreLabel}macptopbm a file, then pnmindex | pnmtopng" clear_out \
      netpbm_sheet in_turn "$in"/*.mac
    is_sheet "$out/netpbm.png" "netpbm on one core" 800
  else
    skip "netpbm" "macptopbm or pnmindex not installed"
  fi
  if have gm; then
    # GraphicsMagick's default label font is a Type 1 file Debian 12 no longer
    # ships: the sans font fontconfig picks stands in.
    font=$(fc-match -f '%{file}' sans 2>/dev/null || true)
    check_gm_sheet() { is_sheet "$out/gm.png" "$1" 900; }
    peer_once "GraphicsMagick gm montage" check_gm_sheet \
      "${bin[gm]}" montage ${font:+-font "$font"} -label '%f' -geometry 144x180+8+8 -tile 6x "$in"/*.mac "$out/gm.png"
  else
    skip "GraphicsMagick" "gm not installed"
  fi
  report "sheet: contact sheet of $files MacPaint files, 144 x 180 thumbnails, 6 a row"
}

# ------------------------------------------------------------------- main --

# check_jpeg WHAT: $out holds a page for every JPEG input.
check_jpeg() { jpeg_pages "$out" "$1"; }

# jpeg_pages DIR WHAT: DIR holds a MacPaint page for every JPEG input, each
# of a size a packed page can have, the first few pages of black and white.
jpeg_pages() {
  local dir=$1 what=$2 f n size checked=0
  for f in "$work"/jpeg/*.jpg; do
    n=${f##*/}
    size=$(stat -c %s "$dir/${n%.jpg}.mac" 2>/dev/null || echo 0)
    if ((size < 512 + 720 * 2 || size > 128 + 640 + 720 * 96)); then
      echo "peers.sh: $what wrote no MacPaint page for $n (size $size)" >&2
      exit 1
    fi
    if ((checked++ < 3)); then is_page "$dir/${n%.jpg}.mac" "$what"; fi
  done
}

# JPEG photographs to MacPaint pages: decoded, scaled to fit the page,
# dithered and packed, one file after another (pntg's batch on its default
# threads). The peers write no MacPaint, so each of their pipelines ends in
# pbmtomacp.
section_jpeg() {
  local in=$work/jpeg reference=$work/jpeg-reference
  if ! have cjpeg || ! have ppmforge; then
    skip "jpeg" "cjpeg (libjpeg-turbo-progs) and ppmforge (netpbm) make the inputs"
    return
  fi
  jpeg_inputs
  measure "pntg encode -o DIR" clear_out "$pntg" encode -o "$out" "$in"/*.jpg
  jpeg_pages "$out" "pntg encode"
  rm -rf "$reference"
  mv "$out" "$reference"
  sizes_of "$reference" .mac "$in"/*.jpg >"$work/jpeg-sizes"
  measure "floor: read, write $jobs at a time" clear_out floor_batch "$out" .mac "$work/jpeg-sizes" "$in"/*.jpg
  MEASURE_CORES=$oneCore measure "${oneCoreLabel}pntg encode -j 1" clear_out "$pntg" encode -j 1 -o "$out" "$in"/*.jpg
  check_jpeg "pntg encode -j 1"
  if have pbmtomacp; then
    if have_all djpeg pamscale ppmtopgm pamditherbw pamtopnm; then
      netpbm_jpeg_files() {
        local f n
        for f; do
          n=${f##*/}
          "${bin[djpeg]}" "$f" | "${bin[pamscale]}" -xyfit 576 720 | "${bin[ppmtopgm]}" | "${bin[pamditherbw]}" -fs |
            "${bin[pamtopnm]}" | "${bin[pbmtomacp]}" >"$out/${n%.jpg}.mac"
        done
      }
      peer_files "djpeg | pamscale | pamditherbw | pbmtomacp a file" check_jpeg netpbm_jpeg_files "$in"/*.jpg
    fi
    if have gm; then
      gm_jpeg_files() {
        local f n
        for f; do
          n=${f##*/}
          "${bin[gm]}" convert "$f" -resize 576x720 -monochrome pbm:- | "${bin[pbmtomacp]}" >"$out/${n%.jpg}.mac"
        done
      }
      peer_files "gm convert -resize -monochrome | pbmtomacp a file" check_jpeg gm_jpeg_files "$in"/*.jpg
    fi
  else
    skip "the peers" "pbmtomacp is not installed"
  fi
  report "jpeg: $files JPEG photographs of 1000 x 750 to MacPaint pages"
}

sections=("$@")
if ((${#sections[@]} == 0)); then
  sections=(decode png encode one dither photo bigjpeg jpeg sheet)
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
