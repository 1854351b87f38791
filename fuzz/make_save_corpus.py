#!/usr/bin/env python3
"""Writes the seed corpus of the saver fuzz target: one input for each way a
save can go (see the input layout in save.cpp). Run from anywhere; the
output is committed in fuzz/corpus/save/."""
import os
import struct

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "save")
os.makedirs(out, exist_ok=True)

DEPTHS = [1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 24, 32, 48, 64]
AS_IS, BOTTOM_FIRST, RUN_LENGTH, COMPLEMENTED = 1, 2, 4, 8
NO_FAILURE = 0xFFFF


def seed(name, depth, width, height, bits=0, fail_allocation=0, fail_row=NO_FAILURE, pixels=b"\x00\xff\x0f\xf0\x55"):
    header = struct.pack("<BHHBBH", DEPTHS.index(depth), width - 1, height - 1, bits, fail_allocation, fail_row)
    with open(os.path.join(out, name), "wb") as f:
        f.write(header + pixels)


seed("as-is-1bit", 1, 576, 720, AS_IS)
seed("as-is-bottom-first-complemented", 1, 576, 720, AS_IS | BOTTOM_FIRST | COMPLEMENTED)
seed("as-is-wrong-size", 8, 300, 200, AS_IS)
seed("stretch-1bit-run-length", 1, 300, 200, RUN_LENGTH)
seed("stretch-8bit", 8, 1000, 1000)
seed("stretch-12bit", 12, 577, 719)
seed("stretch-48bit-bottom-first", 48, 33, 900, BOTTOM_FIRST)
seed("fetch-fails-row-10", 1, 576, 720, AS_IS, fail_row=10)
seed("refused-record", 1, 576, 720, AS_IS, fail_allocation=1)
seed("refused-output-buffer", 1, 576, 720, AS_IS, fail_allocation=2)
seed("refused-copy", 24, 200, 100, 0, fail_allocation=3)
seed("worst-case-rows", 1, 576, 720, AS_IS, pixels=b"\x11\x22\x22")
