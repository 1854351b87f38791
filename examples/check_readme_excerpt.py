#!/usr/bin/env python3
"""Checks that the code block after the README's excerpt marker is, line for
line, a part of examples/minimal_host.c: check_readme_excerpt.py README C."""
import sys

readme, source = (open(p).read() for p in sys.argv[1:3])
marker = "<!-- excerpt of examples/minimal_host.c -->\n```c\n"
start = readme.find(marker)
if start < 0:
    sys.exit("README.md: no excerpt of examples/minimal_host.c")
block = readme[start + len(marker):readme.index("```", start + len(marker))]
if block not in source:
    sys.exit("README.md: the excerpt of examples/minimal_host.c no longer matches the file")
