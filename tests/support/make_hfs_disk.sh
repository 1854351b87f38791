#!/usr/bin/env bash
# Makes an HFS volume with hfsutils, for the tests and benchmarks of pntg's
# disk image reader:
#
#   make_hfs_disk.sh OUT KILOBYTES NAME [COPY...]
#
# where each COPY is one of
#   FILE :Folder:Name       FILE as the data fork of Name (hcopy -r), type
#                           PNTG and creator MPNT; folders are made as needed
#   -m FILE :Folder:        FILE, a MacBinary II file, as the file it holds
#                           (hcopy -m), with its name, type and creator
#   -f FILE :Folder:Name    as the first form, but the file is left in pieces
#                           of ten allocation blocks: the rest of the volume
#                           is filled first, then every other filler deleted,
#                           so that only holes are left for it (a file of more
#                           than three pieces needs the extents overflow file)
# hfsutils keeps its current volume in $HOME/.hcwd; HOME is pointed at a
# scratch folder so that no user's state is touched.
set -euo pipefail
out=$1 kilobytes=$2 name=$3
shift 3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch

dd if=/dev/zero of="$out" bs=1024 count="$kilobytes" status=none
hformat -l "$name" "$out" >/dev/null

declare -A made
make_folders() {  # every folder above the path :A:B:Name
  local path=${1%:*} sofar=""
  IFS=: read -ra parts <<<"${path#:}"
  for part in "${parts[@]}"; do
    [ -n "$part" ] || continue
    sofar="$sofar:$part"
    if [ -z "${made[$sofar]:-}" ]; then
      hmkdir "$sofar" 2>/dev/null || true
      made[$sofar]=1
    fi
  done
}

free_bytes() { hvol | sed -n 's/^Volume has \([0-9]*\) bytes free$/\1/p'; }

fragmented() {  # FILE PATH: holes of 10 blocks of 512 bytes, then the file
  local file=$1 path=$2 size
  size=$(stat -c %s "$file")
  # Leave room for twice the file in fillers, then fill it.
  head -c $(($(free_bytes) - 2 * size - 65536)) /dev/zero >"$scratch/padding"
  hcopy -r "$scratch/padding" :Padding
  head -c 5120 /dev/zero >"$scratch/filler"
  local n=0
  while hcopy -r "$scratch/filler" ":Filler $n" 2>/dev/null; do n=$((n + 1)); done
  for ((i = 0; i < n; i += 2)); do hdel ":Filler $i"; done
  hcopy -r "$file" "$path"
  hattrib -t PNTG -c MPNT "$path"
}

while [ $# -gt 0 ]; do
  case $1 in
    -m) make_folders "$3"; hcopy -m "$2" "$3"; shift 3 ;;
    -f) make_folders "$3"; fragmented "$2" "$3"; shift 3 ;;
    *) make_folders "$2"; hcopy -r "$1" "$2"; hattrib -t PNTG -c MPNT "$2"; shift 2 ;;
  esac
done
humount
