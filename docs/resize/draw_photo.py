#!/usr/bin/env python3
"""Draws a photograph-like test picture, 2304 x 2880 (four times the MacPaint
page each way), as a raw PPM on standard output: a sky graded top to bottom,
a lit sphere, a zone plate of rings that grow finer outwards, a band of fine
stripes and grain. The fine detail is what a shrink by nearest neighbour
turns into moire; make.sh encodes it both ways for the README. Uses numpy."""
import sys

import numpy as np

W, H = 2304, 2880
y, x = np.mgrid[0:H, 0:W].astype(np.float64)

# Sky: light at the top to a deeper blue at the horizon.
t = y / H
r = 170 - 90 * t
g = 200 - 80 * t
b = 250 - 60 * t

# A sphere lit from the upper left.
cx, cy, radius = 0.62 * W, 0.30 * H, 0.22 * W
dx, dy = (x - cx) / radius, (y - cy) / radius
inside = dx * dx + dy * dy < 1
dz = np.sqrt(np.clip(1 - dx * dx - dy * dy, 0, 1))
light = np.clip(-0.5 * dx - 0.6 * dy + 0.62 * dz, 0, 1)
r = np.where(inside, 40 + 200 * light, r)
g = np.where(inside, 30 + 150 * light, g)
b = np.where(inside, 20 + 60 * light, b)

# A zone plate: rings of cos(k r^2), finer and finer away from the centre.
zx, zy, zr = 0.30 * W, 0.62 * H, 0.24 * W
rr = (x - zx) ** 2 + (y - zy) ** 2
plate = rr < zr * zr
level = 128 + 120 * np.cos(rr * np.pi / (0.5 * W))
r = np.where(plate, level, r)
g = np.where(plate, level, g)
b = np.where(plate, level, b)

# Fine stripes along the bottom, 3 pixels apart.
band = y > 0.86 * H
stripes = np.where((x.astype(np.int64) // 3) % 2 == 0, 230.0, 40.0)
r = np.where(band, stripes, r)
g = np.where(band, stripes, g)
b = np.where(band, stripes, b)

grain = np.random.default_rng(7).normal(0, 6, (H, W))
pixels = np.stack([r + grain, g + grain, b + grain], -1)
pixels = np.clip(np.rint(pixels), 0, 255).astype(np.uint8)
sys.stdout.buffer.write(b"P6\n%d %d\n255\n" % (W, H))
sys.stdout.buffer.write(pixels.tobytes())
