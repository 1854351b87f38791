#!/usr/bin/env bash
# Writes the seed corpora of the disk image fuzz targets: HFS volumes made by
# hfsutils (folders, a file in pieces that needs the extents overflow file),
# MFS volumes, a DiskCopy 4.2 image and a partition map made by
# tests/support/mac_disk.py. The files on them are small pbmtomacp pictures.
# Volumes are cut after their last sector that is not zero (the readers skip
# what lies past the end of a cut image), so that seeds stay small. Run from
# the repository root; the output is committed in
# fuzz/corpus/container_disk_image/ and fuzz/corpus/volume_*/.
set -euo pipefail
cd "$(dirname "$0")"
support=../tests/support
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pbmmake -g 64 64 | pbmtomacp >"$work/grey.mac"
pbmmake -b 8 8 | pbmtomacp >"$work/black.mac"
python3 -c 'import random, sys; random.seed(7); sys.stdout.buffer.write(random.randbytes(6000))' >"$work/noise"

# cut FILE OUT: FILE up to its last sector that is not all zeros, leaving
# out the copy of the master directory block that HFS keeps at the end.
cut() {
  python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); n = len(d[:-1024].rstrip(b"\0")); open(sys.argv[2], "wb").write(d[:(n + 511) // 512 * 512])' "$1" "$2"
}

"$support/make_hfs_disk.sh" "$work/folders.hfs" 800 Folders "$work/grey.mac" :Art:Grey "$work/black.mac" :Art:Deep:Black
"$support/make_hfs_disk.sh" "$work/pieces.hfs" 800 Pieces "$work/grey.mac" :Grey -f "$work/noise" :Noise
"$support/mac_disk.py" mfs "$work/flat.mfs" "$work/grey.mac=Grey" "$work/black.mac=Black"
"$support/mac_disk.py" mfs --blocks 16 --interleave "$work/small.mfs" "$work/grey.mac=Grey" "$work/noise=Noise"
"$support/mac_disk.py" diskcopy "$work/small.mfs" "$work/small.dc42"
"$support/mac_disk.py" partitions "$work/partitions.img" "$work/small.mfs" "$work/folders.hfs"

mkdir -p corpus/container_disk_image corpus/volume_hfs corpus/volume_mfs
cut "$work/folders.hfs" corpus/volume_hfs/folders
# The file in pieces lies at the volume's end, after the fillers: its seed
# keeps the extents overflow file and the catalog only.
head -c 32768 "$work/pieces.hfs" >corpus/volume_hfs/pieces
cp corpus/volume_hfs/folders corpus/container_disk_image/folders.hfs
cut "$work/flat.mfs" corpus/volume_mfs/flat
cp "$work/small.mfs" corpus/volume_mfs/pieces
cp "$work/small.dc42" corpus/container_disk_image/
cut "$work/partitions.img" corpus/container_disk_image/partitions
