#!/usr/bin/env python3
"""Draws COUNT black-and-white 576 x 720 pages as raw PBM files into DIR:
text-like lines of word bars, ruled boxes, a filled panel and some scattered
dots, different on every page (seeded by the page number), so the packer
meets long runs, short runs and single pixels as real drawings give them.

usage: make_pages.py DIR [COUNT]"""
import os
import random
import sys

WIDTH, HEIGHT = 576, 720


def page(number):
    rng = random.Random(number)
    rows = [bytearray(WIDTH) for _ in range(HEIGHT)]  # one byte a pixel, 1 = black

    def fill(x0, y0, x1, y1):
        for y in range(max(0, y0), min(HEIGHT, y1)):
            row = rows[y]
            for x in range(max(0, x0), min(WIDTH, x1)):
                row[x] = 1

    # Lines of words: bars of random width with gaps, like set text.
    y = 40
    while y < HEIGHT - 200:
        x = 48
        while x < WIDTH - 60:
            w = rng.randint(12, 60)
            fill(x, y, min(x + w, WIDTH - 48), y + 9)
            x += w + rng.randint(5, 9)
        y += rng.choice((16, 18, 24))
    # A ruled box with a filled panel inside.
    x0, y0 = rng.randint(40, 200), HEIGHT - 190
    x1, y1 = x0 + rng.randint(150, 300), HEIGHT - 40
    fill(x0, y0, x1, y0 + 2); fill(x0, y1 - 2, x1, y1)
    fill(x0, y0, x0 + 2, y1); fill(x1 - 2, y0, x1, y1)
    fill(x0 + 20, y0 + 20, x0 + 80, y1 - 20)
    # Scattered dots (a halftone-like patch).
    for _ in range(1500):
        fill(*(lambda x, y: (x, y, x + 1, y + 1))(rng.randrange(WIDTH), rng.randrange(HEIGHT - 190, HEIGHT)))

    out = bytearray(b"P4\n%d %d\n" % (WIDTH, HEIGHT))
    for row in rows:
        for x in range(0, WIDTH, 8):
            byte = 0
            for k in range(8):
                byte = byte << 1 | row[x + k]
            out.append(byte)
    return bytes(out)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    os.makedirs(folder, exist_ok=True)
    for n in range(1, count + 1):
        with open(os.path.join(folder, "page%03d.pbm" % n), "wb") as f:
            f.write(page(n))


if __name__ == "__main__":
    main()
