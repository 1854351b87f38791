#!/usr/bin/env bash
# Times pntg listing and decoding every MacPaint file on an HFS disk image
# against what a user has without it: hfsutils' hcopy to get each file off
# the disk and netpbm's macptopbm to decode it, one file after another. The
# disk is a 20 MB HFS volume made by hfsutils holding FILES (800) MacPaint
# files by pbmtomacp in folders two deep. In one run, each timed RUNS times:
#
#   pntg decode -o DIR --format pbm DISK       every file on the disk
#   pntg decode -j 1 ... DISK                  the same on one core
#   pntg decode -o DIR --format pbm FOLDER     the same files from a folder
#   floor                                      pntg-floor reading the files
#                                              of the folder and writing
#                                              outputs of the same sizes
#   hcopy + macptopbm, in lanes                the peer loop, its files dealt
#                                              out to as many lanes as pntg
#                                              has threads, each lane with
#                                              its own hfsutils state and
#                                              copy of the disk
#   hcopy + macptopbm, one lane                the peer loop on one core
#
# The peer loop is given the files' paths (it lists nothing) and runs hcopy
# and macptopbm and nothing else per file. Every output is checked: the
# decoded pages of each contender are the same set of files as macptopbm's.
#
# usage: bench/disk_image_peers.sh
# Environment: as bench/peers_frame.sh, and FILES (default 800).
set -euo pipefail

files=${FILES:-800}
# shellcheck source=bench/peers_frame.sh
source "$(dirname "$0")/peers_frame.sh"
for tool in hformat hcopy macptopbm pbmtomacp; do
  have "$tool" || { echo "$me: needs $tool (hfsutils, netpbm)" >&2; exit 1; }
done

# The pictures, in a folder and on the disk as ":Set A:Group B:Picture N".
folder=$work/folder disk=$work/disk.hfs
mkdir -p "$folder"
echo "making $files MacPaint files with pbmtomacp and a 20 MB HFS disk of them with hfsutils..." >&2
copies=()
paths=()
# The pictures of peers.sh, but for every other run of its three dense
# kinds (noise, dithered ramps, craters: about 50 KB each packed, against 5 KB
# for text and pages), so that 800 of them fill the 20 MB disk.
for ((n = 0, i = 0; i < files; n++)); do
  (( n % 5 == 0 || n % 5 == 4 || n / 5 % 2 == 0 )) || continue
  printf -v name 'picture%03d' "$i"
  picture "$n" | pbmtomacp >"$folder/$name.mac"
  printf -v path ':Set %02d:Group %d:%s' $((i % 20)) $((i / 20 % 2)) "$name"
  copies+=("$folder/$name.mac" "$path")
  paths+=("$path")
  i=$((i + 1))
done
"$root/tests/support/make_hfs_disk.sh" "$disk" 20480 Collection "${copies[@]}"

out=$work/out
clear_out() { rm -rf "$out"; mkdir -p "$out"; }

# contents DIR: the digests of every file below DIR, sorted: the set of
# pages, whatever the files are named.
contents() { find "$1" -type f -exec sha256sum {} + | cut -d' ' -f1 | sort; }
same_pages() {
  if ! cmp -s <(contents "$out") "$work/reference"; then
    echo "$me: $1 gives other pages than macptopbm" >&2
    exit 1
  fi
}

# The peer loop: lane L of LANES takes every LANES-th path, from L. hfsutils
# locks the disk image it reads, so each lane reads a copy of its own, made
# before the timing starts.
for ((lane = 0; lane < jobs; lane++)); do
  mkdir -p "$work/lane$lane"
  cp "$disk" "$work/lane$lane/disk.hfs"
done
peer_lane() {
  local lane=$1 lanes=$2 i copy=$work/lane$1/copy.mac
  export HOME=$work/lane$lane
  hmount "$HOME/disk.hfs" >/dev/null
  for ((i = lane; i < ${#paths[@]}; i += lanes)); do
    hcopy -r "${paths[i]}" "$copy"
    macptopbm "$copy" >"$out/$i.pbm"
  done
  humount
}
peer_lanes() {
  local lane pids=()
  for ((lane = 0; lane < $1; lane++)); do
    peer_lane "$lane" "$1" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
}

# macptopbm's pages are the reference.
clear_out
peer_lanes "$jobs"
contents "$out" >"$work/reference"

if "$pntg" info "$disk" >/dev/null 2>&1; then
  measure "pntg decode -o DIR --format pbm DISK" clear_out "$pntg" decode -q -o "$out" --format pbm "$disk"
  same_pages "pntg on the disk"
  measure "pntg decode -j 1 ... DISK (one core)" clear_out "$pntg" decode -q -j 1 -o "$out" --format pbm "$disk"
  same_pages "pntg -j 1 on the disk"
else
  echo "$me: this pntg does not read disk images: only the folder is timed" >&2
fi
measure "pntg decode -o DIR --format pbm FOLDER" clear_out "$pntg" decode -q -o "$out" --format pbm "$folder"/*.mac
same_pages "pntg on the folder"
sizes_of "$out" .pbm "$folder"/*.mac >"$work/sizes"
measure "floor: read the folder, write $jobs at a time" clear_out floor_batch "$out" .pbm "$work/sizes" "$folder"/*.mac
measure "hcopy + macptopbm, $jobs lanes" clear_out peer_lanes "$jobs"
same_pages "the peer loop"
measure "hcopy + macptopbm, one lane (one core)" clear_out peer_lanes 1
same_pages "the peer loop on one lane"
report "$files MacPaint files on a 20 MB HFS disk image, decoded to PBM"
