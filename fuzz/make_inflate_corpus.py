#!/usr/bin/env python3
"""Writes the seed corpus of the inflate fuzz target (fuzz/corpus/inflate/):
raw deflate streams that zlib makes of a few kinds of data at several
levels and strategies, each behind the byte that chooses the piece sizes,
and some cut short. Run from the repository root; the output is committed."""
import os
import random
import zlib

out = os.path.join(os.path.dirname(__file__), "corpus", "inflate")
os.makedirs(out, exist_ok=True)
rng = random.Random(24)
texts = {
    "text": b"A MacPaint page is 576 by 720 dots, packed row by row. " * 20,
    "noise": bytes(rng.randrange(256) for _ in range(1200)),
    "rows": bytes((x * 3 + y * 5 + rng.randrange(4)) & 0xFF for y in range(40) for x in range(61)),
    "runs": b"\0" * 700 + b"\xff" * 300 + b"ab" * 200,
}
strategies = {"default": zlib.Z_DEFAULT_STRATEGY, "filtered": zlib.Z_FILTERED, "huffman": zlib.Z_HUFFMAN_ONLY,
              "rle": zlib.Z_RLE, "fixed": zlib.Z_FIXED}
n = 0
for name, data in texts.items():
    for level in (0, 1, 6, 9):
        for sname, strategy in strategies.items():
            if level == 0 and sname != "default":
                continue
            c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
            stream = c.compress(data) + c.flush()
            pieces = bytes([n % 64])
            with open(os.path.join(out, f"{name}-{level}-{sname}"), "wb") as f:
                f.write(pieces + stream)
            if n % 3 == 0:
                with open(os.path.join(out, f"{name}-{level}-{sname}-cut"), "wb") as f:
                    f.write(pieces + stream[: len(stream) // 2])
            n += 1
