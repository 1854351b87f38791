#!/usr/bin/env bash
# Writes cmake/startup-order.txt, the order in which the linker lays out the
# tool's code (see CMakeLists.txt): the functions of build/release/pntg that
# one run of each common command calls, command by command. Run it after the
# tool's code has changed much, then build again; a name the code no longer
# has is passed over by the linker. Needs valgrind, and the release build.
set -euo pipefail
cd "$(dirname "$0")/.."
pntg=$PWD/build/release/pntg
[ -x "$pntg" ] || { echo "startup-order.sh: build the release preset first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "startup-order.sh: needs valgrind" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mac=$PWD/samples/demo.mac
"$pntg" decode "$mac" "$work/page.pbm"
"$pntg" decode "$mac" "$work/picture.png"
runs=(
  "--version"
  "info $mac"
  "decode $mac -"
  "decode $mac $work/out.png"
  "decode -o $work/decoded $mac"
  "encode $work/page.pbm -"
  "encode $work/picture.png $work/out.mac"
  "encode -o $work/encoded $work/page.pbm $work/picture.png"
)
i=0
for run in "${runs[@]}"; do
  i=$((i + 1))
  # shellcheck disable=SC2086 # each run is a command line of plain words
  valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/calls.$i" "$pntg" $run >/dev/null 2>&1
done
python3 - "$pntg" "$work" "$i" >cmake/startup-order.txt <<'PY'
import re, sys
tool, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
seen = set()
for n in range(1, runs + 1):
    objects, functions, current = {}, {}, None
    for line in open(f"{work}/calls.{n}", errors="replace"):
        m = re.match(r"^(c?)(ob|fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
        if not m:
            continue
        called, kind, key, name = m.groups()
        table = objects if kind == "ob" else functions
        if name:
            table[key] = name
        if called:
            continue
        if kind == "ob":
            current = objects.get(key)
        elif current == tool:
            name = re.sub(r"'\d+$", "", functions.get(key, ""))
            if name and not name.startswith("0x") and name not in seen:
                seen.add(name)
                print(name)
PY
echo "startup-order.sh: $(wc -l <cmake/startup-order.txt) functions in cmake/startup-order.txt" >&2
