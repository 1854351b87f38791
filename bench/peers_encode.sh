#!/usr/bin/env bash
# Encoding against netpbm in one run: the same folder of 200 PBM pages (576 x
# 720, drawn by make_pages.py) encoded by `pntg encode -o DIR` in one call and
# by pbmtomacp, the way it is used, once a file in a loop. Every file of ours
# is checked: macptopbm must decode it to its input page.
#
# usage: bench/peers_encode.sh [COUNT]   (builds the release preset when needed)
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-200}
scripts/build.sh release >/dev/null
pntg=build/release/pntg
command -v pbmtomacp >/dev/null || { echo "pbmtomacp (netpbm) is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/make_pages.py "$work/pages" "$count"

# Wall-clock seconds and processor seconds (user + system, children
# included) of a command, each the best of three runs: on a busy machine the
# best run is the one least disturbed.
TIMEFORMAT='%R %U %S'
measure() {
  local bestWall="" bestCpu="" run wall user sys cpu
  for run in 1 2 3; do
    read -r wall user sys < <({ time "$@" >/dev/null 2>&1; } 2>&1)
    cpu=$(echo "$user + $sys" | bc)
    if [ -z "$bestWall" ] || [ "$(echo "$wall < $bestWall" | bc)" = 1 ]; then bestWall=$wall; fi
    if [ -z "$bestCpu" ] || [ "$(echo "$cpu < $bestCpu" | bc)" = 1 ]; then bestCpu=$cpu; fi
  done
  echo "$bestWall $bestCpu"
}

# pntg encodes the batch on one thread a processor (at most 8), as it does by default.
encodeOurs() { rm -rf "$work/ours"; "$pntg" encode -o "$work/ours" "$work"/pages/*.pbm; }
encodeOursOneThread() { rm -rf "$work/ours"; "$pntg" encode -j 1 -o "$work/ours" "$work"/pages/*.pbm; }
encodeTheirs() {
  rm -rf "$work/theirs"
  mkdir -p "$work/theirs"
  for page in "$work"/pages/*.pbm; do
    name=${page##*/}
    pbmtomacp "$page" >"$work/theirs/${name%.pbm}.mac"
  done
}
read -r serialWall serialCpu < <(measure encodeOursOneThread)
read -r oursWall oursCpu < <(measure encodeOurs)
read -r theirsWall theirsCpu < <(measure encodeTheirs)

for page in "$work"/pages/*.pbm; do
  name=$(basename "$page" .pbm)
  macptopbm "$work/ours/$name.mac" 2>/dev/null | cmp -s - "$page" ||
    { echo "ours/$name.mac does not decode to its page" >&2; exit 1; }
done

ourBytes=$(cat "$work"/ours/*.mac | wc -c)
theirBytes=$(cat "$work"/theirs/*.mac | wc -c)
printf 'encode %d PBM pages  wall: pntg encode -o %ss, pbmtomacp loop %ss (%sx)  processor: %ss, %ss (%sx)\n' \
  "$count" "$oursWall" "$theirsWall" "$(echo "scale=1; $theirsWall / $oursWall" | bc)" \
  "$oursCpu" "$theirsCpu" "$(echo "scale=1; $theirsCpu / $oursCpu" | bc)"
printf 'one thread (-j 1)     wall: %ss (%sx)  processor: %ss (%sx)\n' \
  "$serialWall" "$(echo "scale=1; $theirsWall / $serialWall" | bc)" \
  "$serialCpu" "$(echo "scale=1; $theirsCpu / $serialCpu" | bc)"
printf 'output bytes          pntg: %d (with 128-byte MacBinary headers)   pbmtomacp: %d\n' \
  "$ourBytes" "$theirBytes"
