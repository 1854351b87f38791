#!/usr/bin/env python3
"""Draws scene.pgm, the grey picture the README dithers three ways: a lit
sphere and a cylinder on a table under a graded sky, rendered with soft
shading so that every tone from deep shadow to highlight appears. Needs
numpy (python3-numpy). Run from anywhere; writes beside this script."""
import os

import numpy as np

W, H = 576, 720
y, x = np.mgrid[0:H, 0:W].astype(np.float64)

# Sky: light at the horizon, darker above; table: a floor that darkens away.
horizon = 430
img = np.where(y < horizon, 0.55 + 0.35 * (y / horizon), 0.0)
floor = 0.35 + 0.4 * ((y - horizon) / (H - horizon))
img = np.where(y >= horizon, floor, img)

light = np.array([-0.5, -0.6, 0.62])
light /= np.linalg.norm(light)


def shade(nx, ny, nz):
    """Lambert shading with a little ambient light and a glossy highlight."""
    lam = np.clip(nx * light[0] + ny * light[1] + nz * light[2], 0, 1)
    half = light + np.array([0, 0, 1.0])
    half /= np.linalg.norm(half)
    highlight = np.clip(nx * half[0] + ny * half[1] + nz * half[2], 0, 1) ** 60
    return np.clip(0.06 + 0.85 * lam + 0.5 * highlight, 0, 1)


# The sphere's soft shadow on the table, then the sphere.
cx, cy, r = 300.0, 440.0, 150.0
shadow = np.exp(-(((x - cx - 90) / 170) ** 2 + ((y - cy - 140) / 40) ** 2))
img = np.where(y >= horizon, img * (1 - 0.6 * shadow), img)
d2 = ((x - cx) ** 2 + (y - cy) ** 2) / r ** 2
inside = d2 < 1
nz = np.sqrt(np.clip(1 - d2, 0, 1))
img = np.where(inside, shade((x - cx) / r, (y - cy) / r, nz), img)

# A cylinder behind on the left: shaded across its width.
left, right, top, bottom = 60.0, 170.0, 180.0, 470.0
u = (x - (left + right) / 2) / ((right - left) / 2)
cyl = (np.abs(u) < 1) & (y > top) & (y < bottom) & ~inside
img = np.where(cyl, shade(u, 0 * u, np.sqrt(np.clip(1 - u * u, 0, 1))) * 0.9, img)

# Film grain, fixed so that the picture is the same on every run.
rng = np.random.default_rng(1984)
img = np.clip(img + rng.normal(0, 0.012, img.shape), 0, 1)

# Stored sRGB-coded, as a photograph would be.
coded = np.where(img <= 0.0031308, img * 12.92, 1.055 * img ** (1 / 2.4) - 0.055)
out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "scene.pgm")
with open(out, "wb") as f:
    f.write(b"P5\n%d %d\n255\n" % (W, H))
    f.write(np.round(coded * 255).astype(np.uint8).tobytes())
