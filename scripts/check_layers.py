#!/usr/bin/env python3
"""Fails when an include points to a later layer.

The library's folders stand in the order of LIBRARY below; a folder includes
the public headers of its own layer and the ones before it, and the private
headers ("folder/name.h") of its own folder only. The tool's folders stand in
the order of TOOL; a tool file includes headers of its own folder and the
folders before it, and any public header (the tool is a host). Tests, fuzz
targets, benchmarks and examples may include what they test and are not
checked.

    scripts/check_layers.py [ROOT]      (exit 1 and one line per fault)
"""
import os
import re
import sys

# Library folders, lowest first; codec stands on the shared records alone.
LIBRARY = ["platform", "runtime", "context", "bitmap", "ops", "color", "resize", "filter"]
LIBRARY_LEVEL = {name: i for i, name in enumerate(LIBRARY)}
LIBRARY_LEVEL["codec"] = 0

# The public headers by the layer that provides them; the shared records and
# the OS layer's interface are below every folder.
PUBLIC_LEVEL = {
    "heap.h": "runtime",
    "context.h": "context",
    "storage.h": "bitmap", "row_access.h": "bitmap", "run_pool.h": "bitmap", "run_store.h": "bitmap",
    "palette.h": "ops", "copy.h": "ops",
    "convert.h": "color", "dither.h": "color",
    "resize.h": "resize",
}

# The tool's folders, lowest first; main.cpp stands above them all.
TOOL = ["cli", "image", "io", "archive", "formats", "imaging", "macpaint", "pictures", "batch", "commands"]
TOOL_LEVEL = {name: i for i, name in enumerate(TOOL)}

# Private headers every later folder of the library shares by design.
SHARED_PRIVATE = {"runtime/checked_size.h"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def sources(root, folder):
    for dirpath, _, names in os.walk(os.path.join(root, folder)):
        for name in sorted(names):
            if name.endswith((".cpp", ".h", ".c")):
                yield os.path.join(dirpath, name)


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    for match in INCLUDE.finditer(text):
        yield text.count("\n", 0, match.start()) + 1, match.group(1)


def public_level(header):
    return LIBRARY_LEVEL[PUBLIC_LEVEL[header]] if header in PUBLIC_LEVEL else 0


def check_library(root, faults):
    for folder, level in LIBRARY_LEVEL.items():
        for path in sources(root, folder):
            for line, name in includes(path):
                where = f"{os.path.relpath(path, root)}:{line}"
                head, _, rest = name.partition("/")
                if head == "pntg":
                    if public_level(rest) > level:
                        faults.append(f"{where}: {folder}/ includes {name} of the later layer {PUBLIC_LEVEL[rest]}/")
                elif "/" in name and head != folder and name not in SHARED_PRIVATE:
                    faults.append(f"{where}: {folder}/ includes {name}, a private header of another folder")


def check_tool(root, faults):
    tools = os.path.join(root, "tools")
    for path in sources(root, "tools"):
        rel = os.path.relpath(path, tools)
        folder = rel.split(os.sep)[0]
        level = TOOL_LEVEL.get(folder, len(TOOL))  # main.cpp: above every folder
        if folder not in TOOL_LEVEL and os.sep in rel:
            faults.append(f"tools/{rel}: the folder {folder}/ has no place in the tool's layers")
            continue
        for line, name in includes(path):
            where = f"tools/{rel}:{line}"
            head = name.split("/")[0]
            if head == "pntg":
                continue
            if head not in TOOL_LEVEL:
                faults.append(f"{where}: includes {name}, which names no folder of the tool")
            elif TOOL_LEVEL[head] > level:
                faults.append(f"{where}: {folder}/ includes {name} of the later folder {head}/")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    faults = []
    check_library(root, faults)
    check_tool(root, faults)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
