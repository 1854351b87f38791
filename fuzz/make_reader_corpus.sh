#!/usr/bin/env bash
# Writes the seed corpora of the image reader fuzz targets from small
# pictures encoded by the peers' encoders (libjpeg-turbo, netpbm, libwebp,
# ImageMagick): each format's usual kinds, and each whole file cut short.
# Run from the repository root; the output is committed in
# fuzz/corpus/read_*/.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A 19 x 13 picture in colour, grey, black and white, and few colours.
ppmpat -g2 19 13 >"$work/c.ppm" 2>/dev/null || ppmmake rgb:80/40/c0 19 13 >"$work/c.ppm"
ppmtopgm "$work/c.ppm" >"$work/g.pgm"
pgmtopbm -threshold "$work/g.pgm" >"$work/b.pbm"
pnmquant 16 "$work/c.ppm" >"$work/q.ppm" 2>/dev/null

seed() {  # seed TARGET NAME COMMAND...: the command's standard output as a seed, and it cut in half
  local target=$1 name=$2
  shift 2
  mkdir -p "corpus/read_$target"
  "$@" >"corpus/read_$target/$name" 2>/dev/null
  local size
  size=$(stat -c %s "corpus/read_$target/$name")
  head -c $((size / 2)) "corpus/read_$target/$name" >"corpus/read_$target/$name-cut"
}
seed jpeg baseline cjpeg "$work/c.ppm"
seed jpeg grey cjpeg -grayscale "$work/g.pgm"
seed jpeg progressive cjpeg -progressive "$work/c.ppm"
seed jpeg cmyk convert "$work/c.ppm" -colorspace CMYK jpg:-
seed gif plain ppmtogif "$work/q.ppm"
seed gif interlaced ppmtogif -interlace "$work/q.ppm"
seed gif transparent ppmtogif -transparent=rgb:00/00/00 "$work/q.ppm"
seed tiff rgb pnmtotiff "$work/c.ppm"
seed tiff lzw pnmtotiff -lzw "$work/c.ppm"
seed tiff palette pnmtotiff "$work/q.ppm"
seed tiff fax-g3 pnmtotiff -g3 "$work/b.pbm"
seed tiff fax-g4 pnmtotiff -g4 "$work/b.pbm"
seed tiff alpha convert "$work/c.ppm" -alpha set tif:-
seed webp lossy cwebp -quiet "$work/c.ppm" -o -
seed webp lossless cwebp -quiet -lossless "$work/c.ppm" -o -
seed webp alpha convert "$work/c.ppm" -alpha set webp:-
seed bmp 24 ppmtobmp -bpp 24 "$work/c.ppm"
seed bmp 8 ppmtobmp -bpp 8 "$work/q.ppm"
seed bmp 4 ppmtobmp -bpp 4 "$work/q.ppm"
seed bmp 1 ppmtobmp "$work/b.pbm"
seed bmp os2 ppmtobmp -os2 "$work/q.ppm"
seed bmp rle8 convert "$work/q.ppm" -compress RLE BMP3:-
seed bmp 32-alpha convert "$work/c.ppm" -alpha set BMP:-
seed bmp 16 convert "$work/c.ppm" -define bmp:subtype=RGB565 BMP:-
seed pam rgb pamtopam <"$work/c.ppm"
seed pam grey pamtopam <"$work/g.pgm"
seed pam alpha sh -c "convert '$work/c.ppm' -alpha set pam:-"
# The decoder at an eighth: each sampling it follows, in a picture of
# several MCUs; restart intervals, tables made for the picture, grey; and
# one cut short.
ppmpat -g2 43 29 >"$work/e.ppm" 2>/dev/null || ppmmake rgb:80/40/c0 43 29 >"$work/e.ppm"
mkdir -p corpus/jpeg_eighth
for sampling in 2x2 2x1 1x2 1x1 4x1; do
  cjpeg -sample "$sampling" "$work/e.ppm" >"corpus/jpeg_eighth/sample-$sampling"
done
cjpeg -restart 1B -quality 95 "$work/e.ppm" >corpus/jpeg_eighth/restart
cjpeg -optimize -quality 100 "$work/e.ppm" >corpus/jpeg_eighth/optimised
ppmtopgm "$work/e.ppm" | cjpeg -grayscale -restart 2B >corpus/jpeg_eighth/grey
head -c 400 corpus/jpeg_eighth/restart >corpus/jpeg_eighth/restart-cut
# And the claimed-size seeds, headers that claim far more than their data.
python3 make_claimed_size_seeds.py
