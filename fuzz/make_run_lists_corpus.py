#!/usr/bin/env python3
"""Writes the seed corpus of the run_lists fuzz target: small shapes with a
few operations each, valid and invalid lists, narrow and wide bitmaps. Run
from the repository root; the output is committed in fuzz/corpus/run_lists/."""
import os
import struct

out = os.path.join(os.path.dirname(__file__), "corpus", "run_lists")
os.makedirs(out, exist_ok=True)

def shape(width, height):
    # width - 1 as 16 bits plus a 17th bit, then height - 1.
    w = width - 1
    return struct.pack("<HBB", w & 0xFFFF, w >> 16, height - 1)

def put_lists(row, lists):
    b = struct.pack("<BBB", row, 1, len(lists) - 1)
    for fix_up, count, runs in lists:
        b += struct.pack("<Bh", fix_up, count) + b"".join(struct.pack("<H", r) for r in runs)
    return b

def resize(width, height):
    w = width - 1
    return struct.pack("<BBHBB", 0, 2, w & 0xFFFF, w >> 16, height - 1)

def damage(row, run, length, width, height):
    return struct.pack("<BBHHHB", row, 4, run, length, width - 1, height - 1)

def put_bytes(row, column, data):
    return struct.pack("<BBHH", row, 0, column, len(data) - 1) + bytes(data)

seeds = {
    "narrow-valid": shape(16, 2) + put_lists(0, [(0, 3, [4, 8, 4])]) + put_bytes(1, 8, [0xF0]),
    "narrow-short-list": shape(16, 2) + put_lists(0, [(0, 2, [4, 8])]),
    "count-zero": shape(16, 2) + put_lists(1, [(0, 0, [])]),
    "count-negative": shape(16, 2) + put_lists(1, [(0, -3, [])]),
    "second-list-bad": shape(40, 3) + put_lists(0, [(0, 1, [40]), (0, 2, [1, 1])]),
    "fixed-up": shape(100, 4) + put_lists(1, [(1, 5, [7, 0, 300, 2, 9])]) + put_bytes(0, 50, [0x55] * 30),
    "wide": shape(70000, 2) + put_lists(0, [(1, 2, [65535, 0])]) + put_bytes(1, 65530, [0xFF] * 10),
    "splice-across-rows": shape(24, 4) + put_bytes(0, 0, [0xFF, 0x00, 0xFF, 0, 0x0F, 0xF0, 0x18]),
    "resize-shrink": shape(100, 4) + put_lists(1, [(1, 5, [7, 0, 30, 2, 9])]) + put_bytes(2, 16, [0x55] * 8)
    + resize(33, 2),
    "resize-grow": shape(24, 2) + put_bytes(0, 0, [0x81, 0x3C, 0xFF]) + resize(70, 5),
    "resize-wide": shape(70000, 2) + put_lists(0, [(1, 3, [100, 65535, 0])]) + resize(69999, 1),
    "resize-damaged": shape(64, 3) + put_bytes(1, 0, [0x0F] * 8) + damage(1, 3, 60000, 20, 2),
}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
