#!/usr/bin/env bash
# Times pntg listing and decoding every MacPaint file on an HFS disk image
# against what a user has without it: hfsutils' hcopy to get each file off
# the disk and netpbm's macptopbm to decode it. The disk is a 20 MB HFS
# volume made by hfsutils holding FILES (800) MacPaint files by pbmtomacp in
# folders two deep. In one run, each timed RUNS times, on the processors of
# bench/peers_frame.sh and then on one of them:
#
#   pntg decode -o DIR --format pbm DISK     every file on the disk
#   pntg decode -o DIR --format pbm FOLDER   the same files from a folder
#   floor                                    pntg-floor reading the files of
#                                            the folder and writing outputs
#                                            of the same sizes
#   hcopy + macptopbm                        the peer loop, in lanes and as one
#
# The peer loop is given the files' paths (it lists nothing) and runs hcopy
# and macptopbm and nothing else per file. hfsutils locks the disk image it
# reads and keeps its current volume in $HOME, so each lane has a copy of the
# disk and a home of its own, made before the timing. Every output is
# checked: the decoded pages of each contender are the same set of files as
# macptopbm's.
#
# usage: bench/disk_image_peers.sh
# Environment: as bench/peers_frame.sh, and FILES (default 800).
set -euo pipefail

files=${FILES:-800}
# shellcheck source=bench/peers_frame.sh
source "$(dirname "$0")/peers_frame.sh"
for tool in hformat hmount hcopy humount macptopbm pbmtomacp; do
  have "$tool" || { echo "$me: needs $tool (hfsutils, netpbm)" >&2; exit 1; }
done

# The pictures of peers.sh, in a folder and on the disk as
# ":Set N:Group M:pictureI", but for every other run of its three dense kinds
# (noise, dithered ramps, craters: about 50 KB each packed, against 5 KB for
# text and pages), so that 800 of them fill the 20 MB disk.
folder=$work/folder disk=$work/disk.hfs
mkdir -p "$folder"
echo "making $files MacPaint files with pbmtomacp and a 20 MB HFS disk of them with hfsutils..." >&2
copies=()
paths=()
for ((n = 0, i = 0; i < files; n++)); do
  ((n % 5 == 0 || n % 5 == 4 || n / 5 % 2 == 0)) || continue
  printf -v name 'picture%03d' "$i"
  picture "$n" | pbmtomacp >"$folder/$name.mac"
  printf -v path ':Set %02d:Group %d:%s' $((i % 20)) $((i / 20 % 2)) "$name"
  copies+=("$folder/$name.mac" "$path")
  paths+=("$path")
  i=$((i + 1))
done
"$root/tests/support/make_hfs_disk.sh" "$disk" 20480 Collection "${copies[@]}"
for ((lane = 0; lane < jobs; lane++)); do
  mkdir -p "$work/lane$lane"
  cp "$disk" "$work/lane$lane/disk.hfs"
done

out=$work/out
clear_out() { rm -rf "$out"; mkdir -p "$out"; }

# hcopy_macptopbm_files I...: the peer loop over the files of those numbers.
# lanes deals file I to lane I mod $jobs, so the first number names the lane
# (0 when one loop takes them all).
hcopy_macptopbm_files() {
  local i lane=$(($1 % jobs))
  local copy=$work/lane$lane/copy.mac
  export HOME=$work/lane$lane
  "${bin[hmount]}" "$HOME/disk.hfs" >/dev/null
  for i; do
    "${bin[hcopy]}" -r "${paths[i]}" "$copy"
    "${bin[macptopbm]}" "$copy" >"$out/$i.pbm" 2>/dev/null
  done
  "${bin[humount]}"
}

# contents DIR: the digests of every file below DIR, sorted: the set of
# pages, whatever the files are named.
contents() { find "$1" -type f -exec sha256sum {} + | cut -d' ' -f1 | sort; }
same_pages() {
  if ! cmp -s <(contents "$out") "$work/reference"; then
    echo "$me: $1 gives other pages than macptopbm" >&2
    exit 1
  fi
}

# macptopbm's pages are the reference.
numbers=("${!paths[@]}")
clear_out
hcopy_macptopbm_files "${numbers[@]}"
contents "$out" >"$work/reference"

if "$pntg" info "$disk" >/dev/null 2>&1; then
  measure "pntg decode -o DIR --format pbm DISK" clear_out "$pntg" decode -q -o "$out" --format pbm "$disk"
  same_pages "pntg on the disk"
else
  echo "$me: this pntg does not read disk images: only the folder is timed" >&2
fi
measure "pntg decode -o DIR --format pbm FOLDER" clear_out "$pntg" decode -q -o "$out" --format pbm "$folder"/*.mac
same_pages "pntg on the folder"
sizes_of "$out" .pbm "$folder"/*.mac >"$work/sizes"
measure "floor: read the folder, write $jobs at a time" clear_out floor_batch "$out" .pbm "$work/sizes" "$folder"/*.mac
if "$pntg" info "$disk" >/dev/null 2>&1; then
  MEASURE_CORES=$oneCore measure "${oneCoreLabel}pntg decode -j 1 ... DISK" clear_out \
    "$pntg" decode -q -j 1 -o "$out" --format pbm "$disk"
  same_pages "pntg -j 1 on the disk"
fi
MEASURE_CORES=$oneCore measure "${oneCoreLabel}pntg decode -j 1 ... FOLDER" clear_out \
  "$pntg" decode -q -j 1 -o "$out" --format pbm "$folder"/*.mac
peer_files "hcopy + macptopbm, two processes a file" same_pages hcopy_macptopbm_files "${numbers[@]}"
report "$files MacPaint files on a 20 MB HFS disk image, decoded to PBM"
