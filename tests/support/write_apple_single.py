#!/usr/bin/env python3
"""Writes an AppleSingle or AppleDouble file (version 2), for the fuzz
corpus and the tests of AppleDouble headers met alone.

    write_apple_single.py single|double TYPE CREATOR OUT [DATA]

The file holds the Finder information (TYPE, CREATOR) and, for AppleSingle,
the data fork read from DATA and the real name (DATA's file name).
"""
import os
import struct
import sys


def main():
    kind, type_, creator, out = sys.argv[1:5]
    entries = [(9, type_.encode() + creator.encode() + bytes(24))]
    if kind == "single":
        data_path = sys.argv[5]
        entries.insert(0, (3, os.path.basename(data_path).encode("mac_roman")))
        entries.append((1, open(data_path, "rb").read()))
    magic = 0x00051600 if kind == "single" else 0x00051607
    head = struct.pack(">II16sH", magic, 0x00020000, b"", len(entries))
    offset = len(head) + 12 * len(entries)
    descriptors, bodies = b"", b""
    for entry_id, body in entries:
        descriptors += struct.pack(">III", entry_id, offset + len(bodies), len(body))
        bodies += body
    open(out, "wb").write(head + descriptors + bodies)


if __name__ == "__main__":
    main()
