#!/usr/bin/env bash
# Writes the seed corpora of the container reader fuzz targets: a small
# MacPaint file made by netpbm's pbmtomacp, put in each container by an
# independent tool (macutils' binhex and hexbin, zip, tar with gzip, bzip2
# and xz) or by the tests' own writers (StuffIt, AppleSingle), with a folder
# where the container keeps folders; and each whole file cut short. Run from the
# repository root; the output is committed in fuzz/corpus/container_*/.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pbmmake -gray 40 30 | pbmtomacp >"$work/Picture"
printf 'Some text, not a picture.\n' >"$work/Notes"

seed() {  # seed TARGET NAME FILE: the file as a seed, and it cut in half
  local target=$1 name=$2 file=$3
  mkdir -p "corpus/container_$target"
  cp "$file" "corpus/container_$target/$name"
  local size
  size=$(stat -c %s "$file")
  head -c $((size / 2)) "$file" >"corpus/container_$target/$name-cut"
}

(cd "$work" && binhex -d -t PNTG -c MPNT Picture >binhex.hqx && binhex -d -R Notes >plain.hqx)
seed binhex runs "$work/binhex.hqx"
seed binhex no-runs "$work/plain.hqx"

cat >"$work/contents.json" <<JSON
[{"name": "Stored", "data": "$work/Picture", "method": 0},
 {"folder": "Art", "items": [{"name": "Runs", "data": "$work/Picture", "method": 1},
                             {"name": "Lzw", "data": "$work/Picture", "method": 2}]},
 {"name": "Arsenic", "data": "$work/Notes", "method": 15}]
JSON
python3 ../tests/support/write_stuffit.py "$work/folders.sit" <"$work/contents.json"
seed stuffit folders "$work/folders.sit"
(cd "$work" && binhex -d -t SIT! -c SIT! folders.sit >sit.hqx && hexbin -s sit.hqx >folders.sit.bin)
seed macbinary stuffit "$work/folders.sit.bin"

mkdir -p "$work/tree/Art" "$work/tree/__MACOSX/Art"
cp "$work/Picture" "$work/tree/Art/Picture"
cp "$work/Notes" "$work/tree/Notes"
python3 ../tests/support/write_apple_single.py double PNTG MPNT "$work/tree/__MACOSX/Art/._Picture"
(cd "$work/tree" && zip -q -r ../tree.zip Art Notes __MACOSX && tar -czf ../tree.tgz Art Notes &&
  tar -cjf ../tree.tbz Art && tar -cJf ../tree.txz Art && gzip -c Art/Picture >../picture.gz)
for archive in tree.zip tree.tgz tree.tbz tree.txz picture.gz; do seed zip_tar "$archive" "$work/$archive"; done

python3 ../tests/support/write_apple_single.py single PNTG MPNT "$work/single" "$work/Picture"
python3 ../tests/support/write_apple_single.py double PNTG MPNT "$work/double"
seed apple_single single "$work/single"
seed apple_single double "$work/double"
