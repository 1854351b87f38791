#!/usr/bin/env bash
# Halving black-and-white line art: pntg's favour-black resize (pntg encode
# fits a 1152 x 1440 page to the 576 x 720 MacPaint page) against the peers
# that halve a PBM: netpbm's pbmreduce 2 (Floyd-Steinberg, and -threshold),
# pamscale -reduce 2 | pamditherbw, and ImageMagick's and GraphicsMagick's
# -resize 50% -threshold 50%, one process a file, beside the floor (the same
# inputs read and outputs of pntg's sizes written, with the same threads).
# Every contender runs on the same processors, the peers' loops as a lane a
# job, and again on one processor (bench/peers_frame.sh).
#
# Two kinds of page, FILES of each (default 20):
#   lines  40 horizontal lines one pixel thick, every 36 rows, on even and
#          odd rows alike
#   text   netpbm's built-in font (strokes one pixel thin), tiled
# Besides the times, each tool's first output of each kind is measured (not
# timed): how many of the 40 lines it keeps (a line is kept when an output
# row beside it is at least 90 % black), and for the text, the share of the
# 2 x 2 blocks holding ink that come out black (strokes kept) and the share
# of blocks without ink that come out black (ink added).
#
# usage: bench/favor_black_peers.sh
# Environment: FILES, and PNTG, FLOOR, RUNS, PYTHON as bench/peers_frame.sh
# describes. Needs netpbm and a Python 3 with numpy for the inputs and the
# measures.
set -euo pipefail

files=${FILES:-20}
# shellcheck source=bench/peers_frame.sh
source "$(dirname "$0")/peers_frame.sh"

if [[ ! -x $pntg ]]; then
  echo "$me: $pntg is missing; build it first (cmake --preset release && cmake --build --preset release)" >&2
  exit 1
fi
for tool in pbmtext pnmtile; do
  have "$tool" || { echo "$me: $tool (netpbm) is needed for the inputs" >&2; exit 1; }
done

in=$work/in
out=$work/out
mkdir -p "$in"
clear_out() { rm -rf "$out"; mkdir -p "$out"; }

# ----------------------------------------------------------------- inputs --

"$python" - "$work/lines.pbm" <<'EOF'
import sys
width, height = 1152, 1440
rows = bytearray()
for y in range(height):
    k, r = divmod(y, 36)
    line = k < 40 and r == 17 + k % 2  # even and odd rows in turn
    rows += (b'\xff' if line else b'\x00') * (width // 8)
open(sys.argv[1], 'wb').write(b'P4\n%d %d\n' % (width, height) + rows)
EOF
pbmtext "The quick brown fox jumps over the lazy dog. 0123456789 (MacPaint)" >"$work/line.pbm"
pnmtile 1152 1440 "$work/line.pbm" >"$work/text.pbm"
for ((i = 0; i < files; i++)); do
  cp "$work/lines.pbm" "$in/lines$i.pbm"
  cp "$work/text.pbm" "$in/text$i.pbm"
done

# --------------------------------------------------------------- measures --

# quality KIND FILE: the measure of one output (a 576 x 720 PBM or PAM) of
# the page of that kind, beside its source.
quality() {
  "$python" - "$1" "$2" "$work/$1.pbm" <<'EOF'
import sys
import numpy as np

def bits(path):
    data = open(path, 'rb').read()
    if data.startswith(b'P7'):  # a PAM of black and white (pamditherbw): 0 is black
        header, _, body = data.partition(b'ENDHDR\n')
        fields = dict(line.split(b' ', 1) for line in header.split(b'\n')[1:] if b' ' in line)
        w, h = int(fields[b'WIDTH']), int(fields[b'HEIGHT'])
        return np.frombuffer(body[:w * h], np.uint8).reshape(h, w) == 0
    fields, at = [], 2
    while len(fields) < 2:
        while data[at:at + 1].isspace(): at += 1
        if data[at:at + 1] == b'#':
            at = data.index(b'\n', at)
            continue
        end = at
        while not data[end:end + 1].isspace(): end += 1
        fields.append(int(data[at:end]))
        at = end
    w, h = fields
    packed = np.frombuffer(data[at + 1:at + 1 + (w + 7) // 8 * h], np.uint8).reshape(h, (w + 7) // 8)
    return np.unpackbits(packed, axis=1)[:, :w].astype(bool)

kind, output, source = sys.argv[1:]
have, page = bits(output), bits(source)
if have.shape != (720, 576):
    sys.exit('output is %d x %d, not 576 x 720' % (have.shape[1], have.shape[0]))
if kind == 'lines':
    black = have.mean(axis=1) >= 0.9
    rows = [(36 * k + 17 + k % 2) // 2 for k in range(40)]
    kept = sum(1 for r in rows if black[r - 1:r + 2].any())
    print('%d of 40 lines' % kept)
else:
    inked = page.reshape(720, 2, 576, 2).any(axis=(1, 3))
    print('%.0f%% of strokes, %.1f%% ink added' % (100 * have[inked].mean(), 100 * have[~inked].mean()))
EOF
}

# The measures of each tool's outputs, by label, printed after the times.
measures=()
# measured LABEL DIR EXTENSION: notes the measures of DIR/lines0.EXT and
# DIR/text0.EXT (MacPaint files are decoded by pntg first).
measured() {
  local label=$1 dir=$2 extension=$3 kind file
  local line="$label:"
  for kind in lines text; do
    file=$dir/${kind}0$extension
    if [[ $extension == .mac ]]; then
      "$pntg" decode --format pbm "$file" "$work/check.pbm"
      file=$work/check.pbm
    fi
    line+=" $kind $(quality "$kind" "$file");"
  done
  measures+=("${line%;}")
}

# ---------------------------------------------------------------- timings --

inputs=("$in"/*.pbm)
measure "pntg encode -o DIR (favor-black)" clear_out "$pntg" encode -o "$out" "${inputs[@]}"
measured "pntg encode" "$out" .mac
sizes_of "$out" .mac "${inputs[@]}" >"$work/sizes"
measure "floor: read, write $jobs at a time" clear_out floor_batch "$out" .mac "$work/sizes" "${inputs[@]}"
measure "pntg encode --resize nearest -o DIR" clear_out "$pntg" encode --resize nearest -o "$out" "${inputs[@]}"
measured "pntg encode --resize nearest" "$out" .mac
MEASURE_CORES=$oneCore measure "${oneCoreLabel}pntg encode -j 1" clear_out "$pntg" encode -j 1 -o "$out" "${inputs[@]}"
MEASURE_CORES=$oneCore measure "${oneCoreLabel}floor: read, write one at a time" clear_out \
  "$floor" batch -j 1 -o "$out" -e .mac -s "$work/sizes" "${inputs[@]}"

# Each peer's loop runs the peer and nothing else per file; what each keeps
# is measured on its output on one core.
unchecked() { :; }
if have pbmreduce; then
  pbmreduce_files() { local f n; for f; do n=${f##*/}; "${bin[pbmreduce]}" 2 "$f" >"$out/$n"; done; }
  peer_files "pbmreduce 2, one process a file" unchecked pbmreduce_files "${inputs[@]}"
  measured "pbmreduce 2" "$out" .pbm
  pbmreduce_threshold_files() { local f n; for f; do n=${f##*/}; "${bin[pbmreduce]}" -threshold 2 "$f" >"$out/$n"; done; }
  peer_files "pbmreduce -threshold 2, one process a file" unchecked pbmreduce_threshold_files "${inputs[@]}"
  measured "pbmreduce -threshold 2" "$out" .pbm
else
  skip "pbmreduce" "not installed"
fi
if have_all pamscale pamditherbw; then
  pamscale_files() {
    local f n
    for f; do n=${f##*/}; "${bin[pamscale]}" -reduce 2 "$f" | "${bin[pamditherbw]}" >"$out/${n%.pbm}.pam"; done
  }
  peer_files "pamscale -reduce 2 | pamditherbw, a pipe a file" unchecked pamscale_files "${inputs[@]}"
  measured "pamscale | pamditherbw" "$out" .pam
else
  skip "pamscale | pamditherbw" "not installed"
fi
if have convert convert-im6.q16; then
  magick_files() { local f n; for f; do n=${f##*/}; "${bin[convert]}" "$f" -resize 50% -threshold 50% "$out/$n"; done; }
  peer_files "ImageMagick -resize 50% -threshold 50%, one a file" unchecked magick_files "${inputs[@]}"
  measured "ImageMagick" "$out" .pbm
else
  skip "ImageMagick" "not installed"
fi
if have gm; then
  gm_files() { local f n; for f; do n=${f##*/}; "${bin[gm]}" convert "$f" -resize 50% -threshold 50% "$out/$n"; done; }
  peer_files "GraphicsMagick -resize 50% -threshold 50%, one a file" unchecked gm_files "${inputs[@]}"
  measured "GraphicsMagick" "$out" .pbm
else
  skip "GraphicsMagick" "not installed"
fi
report "halving $((2 * files)) line-art pages of 1152 x 1440 (lines and text)"

printf '\nwhat each keeps (the first page of each kind):\n'
printf '  %s\n' "${measures[@]}"
