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

seconds() { local start=$1 end=$2; echo "scale=4; ($end - $start) / 1000000000" | bc; }

start=$(date +%s%N)
"$pntg" encode -o "$work/ours" "$work"/pages/*.pbm
ours=$(seconds "$start" "$(date +%s%N)")

mkdir -p "$work/theirs"
start=$(date +%s%N)
for page in "$work"/pages/*.pbm; do
  name=$(basename "$page" .pbm)
  pbmtomacp "$page" >"$work/theirs/$name.mac"
done
theirs=$(seconds "$start" "$(date +%s%N)")

for page in "$work"/pages/*.pbm; do
  name=$(basename "$page" .pbm)
  macptopbm "$work/ours/$name.mac" 2>/dev/null | cmp -s - "$page" ||
    { echo "ours/$name.mac does not decode to its page" >&2; exit 1; }
done

ourBytes=$(cat "$work"/ours/*.mac | wc -c)
theirBytes=$(cat "$work"/theirs/*.mac | wc -c)
printf 'encode %d PBM pages   pntg encode -o: %ss   pbmtomacp loop: %ss   pntg is %sx faster\n' \
  "$count" "$ours" "$theirs" "$(echo "scale=1; $theirs / $ours" | bc)"
printf 'output bytes          pntg: %d (with 128-byte MacBinary headers)   pbmtomacp: %d\n' \
  "$ourBytes" "$theirBytes"
