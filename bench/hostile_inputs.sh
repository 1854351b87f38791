#!/usr/bin/env bash
# Peak memory and time of `pntg encode` on inputs that claim or hold far
# more pixels than their bytes: the claimed-size seeds of the fuzz targets
# (headers over a few bytes of data, made by fuzz/make_claimed_size_seeds.py,
# among them a 66-byte run-length BMP of 23170 x 23170 and a 31-byte GIF
# without image data), a JPEG of 640 x 480 data in a 13000 x 13000 frame,
# and real decompression bombs made here by the peers' encoders: a GIF of
# 16384 x 16384, a lossless WebP of 8000 x 8000 and a deflate TIFF of
# 11000 x 11000 grey in one strip. Each row gives the input's size, the
# status, the peak resident memory and the elapsed time that
# /usr/bin/time -v reports, and the message. Nothing is written but into a
# temporary folder.
#
# usage: bench/hostile_inputs.sh        Environment: PNTG (default build/release/pntg)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
pntg=${PNTG:-$root/build/release/pntg}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The real bombs, and the JPEG whose frame is larger than its data.
pbmmake -white 16384 16384 | ppmtogif >"$work/gif-16384.gif" 2>/dev/null
ppmmake rgb:80/a0/c0 8000 8000 >"$work/flat.ppm"
cwebp -quiet -lossless -m 0 "$work/flat.ppm" -o "$work/webp-8000-lossless.webp"
rm "$work/flat.ppm"
pgmmake 0.5 11000 11000 | pnmtotiff -flate -rowsperstrip 11000 >"$work/tiff-11000-deflate.tif" 2>/dev/null
ppmpat -g2 640 480 | cjpeg >"$work/photo.jpg"
python3 -c "
import struct, sys
d = bytearray(open(sys.argv[1], 'rb').read())
at = d.index(b'\xff\xc0')
d[at + 5:at + 9] = struct.pack('>HH', 13000, 13000)
open(sys.argv[2], 'wb').write(d)" "$work/photo.jpg" "$work/jpeg-640x480-in-13000.jpg"
rm "$work/photo.jpg"

printf '%-44s %10s %6s %9s %8s  %s\n' input bytes status "peak MB" seconds message
for input in "$root"/fuzz/corpus/read_*/claimed-size* "$root"/fuzz/corpus/read_jpeg/corrupt-data "$work"/*.*; do
  name=${input#"$root"/fuzz/corpus/}
  name=${name#"$work"/}
  status=0
  /usr/bin/time -v -o "$work/time.txt" "$pntg" encode "$input" "$work/out.mac" 2>"$work/err.txt" || status=$?
  rm -f "$work/out.mac"
  peak=$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$work/time.txt")
  elapsed=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + t[i]; printf "%.2f", s }' "$work/time.txt")
  message=$(sed -n '1s|^pntg: [^:]*: ||p' "$work/err.txt")
  printf '%-44s %10s %6s %9s %8s  %s\n' "$name" "$(stat -c %s "$input")" "$status" "$peak" "$elapsed" "$message"
done
