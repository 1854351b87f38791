#!/usr/bin/env python3
"""Writes a classic StuffIt archive, for the tests and the fuzz corpus.

    write_stuffit.py OUT < CONTENTS.json

CONTENTS is a list of items; an item is a file
    {"name": "Picture", "data": "path/of/the/data", "method": 0, "type": "PNTG",
     "creator": "MPNT", "resource": "optional/path", "signature": "SIT!"}
or a folder {"folder": "Name", "items": [...]}. "method" is 0 (stored), 1
(runs of 0x90) or 2 (LZW as Unix compress writes it, 14 bits, block mode,
clearing the table when it is full); any other number is written into the
header over the stored bytes (for an entry the reader must pass over).
"badcrc": true stores a wrong CRC of the data fork. A top-level object
{"signature": "ST46", "items": [...]} sets the archive's signature.
"""
import json
import struct
import sys


def crc16(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def runs(data):
    out = bytearray()
    i = 0
    while i < len(data):
        b = data[i]
        n = 1
        while i + n < len(data) and data[i + n] == b and n < 255:
            n += 1
        out += b"\x90\x00" if b == 0x90 else bytes([b])
        if n >= 3:
            out += bytes([0x90, n])
        else:
            n = 1
        i += n
    return bytes(out)


def lzw(data):
    """Unix compress's LZW: codes in groups of 8, the group's rest passed
    over when the width grows and after a clear."""
    acc, bits, group_start = 0, 0, 0
    width, free, table = 9, 257, {}

    def emit(code):
        nonlocal acc, bits
        acc |= code << bits
        bits += width

    def end_group():
        nonlocal bits, group_start
        g = width * 8
        bits = group_start + (bits - group_start + g - 1) // g * g
        group_start = bits

    if not data:
        return b""
    w = data[0]
    for c in data[1:]:
        if (w, c) in table:
            w = table[(w, c)]
            continue
        emit(w)
        if free > (1 << width) - 1 and width < 14:
            end_group()
            width += 1
        if free < (1 << 14):
            table[(w, c)] = free
            free += 1
        else:
            emit(256)
            end_group()
            width, free, table = 9, 257, {}
        w = c
    emit(w)
    return acc.to_bytes((bits + 7) // 8, "little")


def entry(item, out):
    if "folder" in item:
        out += header(item["folder"], 32, 32, {}, b"", b"", b"", b"")
        for inner in item["items"]:
            entry(inner, out)
        out += header(item["folder"], 33, 33, {}, b"", b"", b"", b"")
        return
    data = open(item["data"], "rb").read()
    resource = open(item["resource"], "rb").read() if "resource" in item else b""
    method = item.get("method", 0)
    packed = runs(data) if method == 1 else lzw(data) if method == 2 else data
    out += header(item["name"], 0, method, item, resource, data, resource, packed)
    out += resource + packed


def header(name, rmethod, dmethod, item, resource, data, packed_resource, packed_data):
    raw = name.encode("mac_roman")
    h = struct.pack(">BBB63s4s4sHIIIIIIHH6s", rmethod, dmethod, len(raw), raw,
                    item.get("type", "PNTG").encode(), item.get("creator", "MPNT").encode(), 0,
                    item.get("created", 0), item.get("modified", 0), len(resource), len(data),
                    len(packed_resource), len(packed_data), crc16(resource),
                    crc16(data) ^ (0xFFFF if item.get("badcrc") else 0), b"")
    return h + struct.pack(">H", crc16(h))


def main():
    contents = json.load(sys.stdin)
    signature, items = ("SIT!", contents) if isinstance(contents, list) else (contents["signature"], contents["items"])
    body = bytearray()
    for item in items:
        entry(item, body)
    archive = struct.pack(">4sHI4sB7s", signature.encode(), len(items), 22 + len(body), b"rLau", 1, b"") + body
    open(sys.argv[1], "wb").write(archive)


if __name__ == "__main__":
    main()
