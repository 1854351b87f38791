#!/usr/bin/env python3
"""Writes the seed corpus of the loader fuzz target: small crafted MacPaint
files, one for each way a load can go. Run from anywhere; the output is
committed in fuzz/corpus/load/."""
import os

from macpaint_packets import ROW, ROWS, bare_header, literal, repeat, white_rows

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "load")
os.makedirs(out, exist_ok=True)


def macbinary_header():
    b = bytearray(128)
    b[1] = 4
    b[2:6] = b"seed"
    b[65:73] = b"PNTGMPNT"
    return bytes(b) + bare_header(2)


def striped_row(r):
    """A row of runs and literals: 8 literal bytes, then runs."""
    return literal([(r * 7 + i) & 0xFF for i in range(8)]) + repeat(0xFF, 32) + repeat(r & 0xFF, 32)


def image_of(rows):
    return b"".join(rows)


seeds = {
    # Loads whole.
    "macbinary-white": macbinary_header() + white_rows(ROWS),
    "bare-v2-striped": bare_header(2) + image_of(striped_row(r) for r in range(ROWS)),
    "bare-v0-patterns": bare_header(0, 0x55) + white_rows(ROWS),
    "one-byte-literals": macbinary_header() + image_of(
        b"".join(literal([(r + i) & 0xFF]) for i in range(ROW)) for r in range(ROWS)),
    # Ends with 0: a row's packets add up to more than 72 bytes.
    "control-128": macbinary_header() + white_rows(3) + bytes([128, 0]) + white_rows(ROWS - 4),
    "repeat-at-70": macbinary_header() + literal([1] * 70) + repeat(2, 3) + white_rows(ROWS - 1),
    # Ends with ERR_FILE_READ: short files and truncated rows.
    "header-only": macbinary_header(),
    "short-639": macbinary_header()[:639],
    "cut-in-literal": macbinary_header() + white_rows(10) + bytes([71, 1, 2]),
    "cut-in-repeat": macbinary_header() + white_rows(11) + bytes([185]),
    # Ends with ERR_FILE_FORMAT.
    "bare-v3": bare_header(3) + white_rows(ROWS),
}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
