#!/usr/bin/env python3
"""Draws the demo picture as a 576 x 720 raw PBM on standard output: rings,
a brick band, a dithered ramp, diagonal hatching and a framed title box.
The committed samples/demo.mac is this picture encoded by `pntg encode`
(scripts/make-demo-sample.sh)."""
import math
import sys

W, H = 576, 720


def black(x, y):
    # Frame.
    if x < 4 or x >= W - 4 or y < 4 or y >= H - 4:
        return True
    # Rings around the upper centre.
    cx, cy = W // 2, 220
    r = math.hypot(x - cx, y - cy)
    if r < 180:
        return int(r) // 12 % 2 == 0
    # Brick band.
    if 430 <= y < 500:
        row = (y - 430) // 14
        if (y - 430) % 14 == 0:
            return True
        return (x + (row % 2) * 24) % 48 == 0
    # Ordered-dither ramp from white to black, left to right.
    if 520 <= y < 580:
        bayer = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]
        level = x * 17 // W
        return bayer[y % 4][x % 4] < level
    # Diagonal hatching with a framed title box.
    if 600 <= y < 700:
        if 150 <= x < 426 and 620 <= y < 680:
            edge = x in (150, 151, 424, 425) or y in (620, 621, 678, 679)
            return edge or (170 <= x < 406 and 640 <= y < 660 and (x // 6 + y // 6) % 2 == 0)
        return (x + y) % 10 == 0
    return False


def main():
    out = sys.stdout.buffer
    out.write(b"P4\n%d %d\n" % (W, H))
    for y in range(H):
        row = bytearray(W // 8)
        for x in range(W):
            if black(x, y):
                row[x // 8] |= 0x80 >> (x % 8)
        out.write(row)


if __name__ == "__main__":
    main()
