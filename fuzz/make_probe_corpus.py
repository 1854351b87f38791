#!/usr/bin/env python3
"""Writes the seed corpus of the probe fuzz target: one small file for each
way the probe can decide. Run from the repository root; the output is
committed in fuzz/corpus/probe/."""
import os

out = os.path.join(os.path.dirname(__file__), "corpus", "probe")
os.makedirs(out, exist_ok=True)

def macbinary():
    b = bytearray(700)
    b[65:69] = b"PNTG"
    return b

def version(v, n=600):
    b = bytearray(n)
    b[3] = v
    return b

def empty_header(first, n=700):
    b = bytearray(n)
    if n > 512:
        b[512] = first
    return b

seeds = {
    "macbinary": macbinary(),
    "bare-v2": version(2),
    "bare-v3": version(3),
    "short-99": version(2, 99),
    "v0-data": empty_header(0xB9),
    "v0-no-data": empty_header(0),
    "v0-515": empty_header(0, 515),
    "v0-pattern": bytes(empty_header(0xB9)[:300]) + b"\x01" + bytes(399),
}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes(data))
