#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets over the tool's readers and
its encode path: small netpbm and PNG files of every kind the readers take,
and files cut short or claiming more than they hold. Run from the repository
root; the output is committed in fuzz/corpus/read_pnm, read_png,
read_palette and encode."""
import os
import struct
import zlib

root = os.path.join(os.path.dirname(__file__), "corpus")


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, depth, color, rows, interlace=0, extra=b""):
    """A PNG without its signature (the read_png target puts it in front)."""
    header = struct.pack(">IIBBBBB", width, height, depth, color, 0, 0, interlace)
    return chunk(b"IHDR", header) + extra + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


SIGNATURE = b"\x89PNG\r\n\x1a\n"


def rows(width, height, bytes_per_row, seed=0):
    return b"".join(b"\0" + bytes((seed + x * 37 + y * 11) & 255 for x in range(bytes_per_row)) for y in range(height))


pngs = {
    "gray1": png(16, 4, 1, 0, rows(16, 4, 2)),
    "gray4": png(9, 3, 4, 0, rows(9, 3, 5)),
    "gray8": png(8, 8, 8, 0, rows(8, 8, 8)),
    "gray16-trns": png(4, 4, 16, 0, rows(4, 4, 8), extra=chunk(b"tRNS", b"\0\0")),
    "rgb8": png(6, 5, 8, 2, rows(6, 5, 18)),
    "rgba16": png(3, 3, 16, 6, rows(3, 3, 24)),
    "gray-alpha8": png(5, 2, 8, 4, rows(5, 2, 10)),
    "palette-trns": png(7, 3, 4, 3, rows(7, 3, 4),
                        extra=chunk(b"PLTE", bytes(range(48))) + chunk(b"tRNS", b"\x00\x80\xff")),
    "interlaced-rgb8": png(9, 9, 8, 2, rows(9, 9, 27), interlace=1),
    "cut-short": png(64, 64, 8, 2, rows(64, 64, 192))[:300],
    "claims-more": png(8192, 8192, 16, 6, rows(4, 4, 32)),
}

pnms = {
    "p1": b"P1\n# plain\n3 2\n1 0 1\n0 1 0\n",
    "p2": b"P2 3 2 15\n0 7 15\n15 7 0\n",
    "p3": b"P3\n2 2\n255\n255 0 0 0 255 0\n0 0 255 9 9 9\n",
    "p4": b"P4\n9 2\n\xff\x80\x55\x00",
    "p5-comment-after-maxval": b"P5 2 2 255#c\n\x00\x80\xff\x10",
    "p5-16bit": b"P5 2 1 65535\n\x12\x34\xff\xff",
    "p6": b"P6 2 1 255\n\xff\x00\x00\x00\xff\x00",
    "p6-cut-short": b"P6 100 100 255\n\x01\x02",
    "p4-claims-more": b"P4 2147483647 2\n",
    "p2-sample-too-big": b"P2 1 1 10\n11\n",
}


def write(folder, seeds):
    out = os.path.join(root, folder)
    os.makedirs(out, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


write("read_pnm", pnms)
write("read_png", pngs)
write("read_palette", {
    "palette-png": SIGNATURE + pngs["palette-trns"],
    "few-colours-ppm": pnms["p3"],
    "many-colours-ppm": b"P6 300 1 255\n" + bytes((i * 7) & 255 for i in range(900)),
})
# Byte 0 chooses the layout and dither method of the encode target.
write("encode", {
    "fit-floyd-rgb8": bytes([3]) + SIGNATURE + pngs["rgb8"],
    "stretch-none-p4": bytes([1]) + pnms["p4"],
    "center-jarvis-gray16": bytes([20]) + SIGNATURE + pngs["gray16-trns"],
    "fit-ordered-p2": bytes([21]) + pnms["p2"],
    "stretch-clustered-palette": bytes([25]) + SIGNATURE + pngs["palette-trns"],
    "fit-none-claims-more": bytes([0]) + pnms["p4-claims-more"],
})
