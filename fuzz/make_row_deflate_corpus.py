#!/usr/bin/env python3
"""Writes the seed corpus of the row_deflate fuzz target: rows of one byte,
of a MacPaint page's width, wide and too wide for the row above to be
matched, with runs, repeats and noise. Run from the repository root; the
output is committed in fuzz/corpus/row_deflate/."""
import os
import random
import struct

out = os.path.join(os.path.dirname(__file__), "corpus", "row_deflate")
os.makedirs(out, exist_ok=True)

def seed(row_bytes, take_every, repeats, rows):
    return struct.pack("<HBB", (row_bytes - 1) % 40000, take_every, repeats - 1) + bytes(rows)

noise = random.Random(24)
seeds = {
    "one-byte-rows": seed(1, 0, 1, [0, 0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 7]),
    "page-white": seed(72, 0, 8, [0xFF] * 72 * 2),
    "page-text": seed(72, 3, 2, ([0xFF] * 30 + [0x81, 0x7E, 0x42] + [0xFF] * 39) * 4),
    "page-noise": seed(72, 1, 1, [noise.randrange(256) for _ in range(72 * 6)]),
    "sparse-noise": seed(72, 0, 1, [0xFF if noise.random() < 0.8 else noise.randrange(256) for _ in range(72 * 8)]),
    "long-runs": seed(700, 0, 2, [0] * 300 + [0xFF] * 300 + [0x55] * 100),
    "wide-row": seed(33000, 0, 3, [0xAA] * 100 + [noise.randrange(256) for _ in range(200)]),
}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
