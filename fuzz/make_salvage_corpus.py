#!/usr/bin/env python3
"""Writes the seed corpus of the salvage fuzz target: small crafted MacPaint
files, one for each way a salvage and the header reader can go. Run from
anywhere; the output is committed in fuzz/corpus/salvage/."""
import binascii
import os

from macpaint_packets import ROW, ROWS, bare_header, literal, repeat, white_rows

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "salvage")
os.makedirs(out, exist_ok=True)


def macbinary_header(version=1, crc_right=True):
    b = bytearray(128)
    b[1] = 4
    b[2:6] = b"seed"
    b[65:73] = b"PNTGMPNT"
    b[83:87] = (1000).to_bytes(4, "big")   # data fork
    b[91:95] = (2500000000).to_bytes(4, "big")  # created, 1983
    b[95:99] = (0xFFFFFFFF).to_bytes(4, "big")  # modified, the last second of 2040
    if version >= 2:
        b[122] = 129 if version == 2 else 130
        b[123] = 129
        if version == 3:
            b[102:106] = b"mBIN"
        crc = binascii.crc_hqx(bytes(b[:124]), 0) ^ (0 if crc_right else 1)
        b[124:126] = crc.to_bytes(2, "big")
    return bytes(b) + bare_header(2, 0x55)


def stream(total):
    """Packets of 100 bytes that run across row ends, as some converters wrote."""
    data, left = b"", total
    while left > 0:
        n = min(100, left)
        data += repeat(0xAA, min(n, 128)) if n > 1 else literal([0xAA])
        left -= n
    return data


seeds = {
    "rows-macbinary-ii": macbinary_header(2) + white_rows(ROWS),
    "rows-macbinary-ii-bad-crc": macbinary_header(2, False) + white_rows(ROWS),
    "rows-macbinary-iii": macbinary_header(3) + white_rows(ROWS),
    "rows-trailing": bare_header(2) + white_rows(ROWS) + b"junk" * 10,
    "stream": macbinary_header() + stream(ROW * ROWS),
    "stream-cut-last": bare_header(0) + stream(ROW * ROWS - 10) + repeat(0xFF, 128),
    "control-128": bare_header(2) + bytes([128, 0x0F]) * 402,
    "truncated-rows": macbinary_header() + white_rows(100) + bytes([71, 1, 2]),
    "truncated-repeat": bare_header(2) + white_rows(7) + bytes([185]),
    "header-only": macbinary_header(),
    "short": bare_header(2)[:10],
    "not-macpaint": b"\xff" * 700,
}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
