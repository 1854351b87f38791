#!/usr/bin/env python3
"""Writes the claimed-size seeds of the image reader fuzz targets: for each
reader, a file whose header claims a picture of hundreds of megabytes over
a few bytes of data (or, for JPEG, data of another size than its frame).
Each must be refused as damaged or truncated before its image is made;
tests/tool/hostile_test.cpp reads them under a memory limit. The JPEG and
WebP files start from small pictures of the peers' encoders (cjpeg,
cwebp), whose headers are rewritten. Run from the repository root or
anywhere; the output is committed in fuzz/corpus/read_*/claimed-size*."""

import os
import struct
import subprocess
import tempfile
import zlib

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def write(target, name, data):
    folder = os.path.join(CORPUS, "read_" + target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def bmp(width, height, bits, compression, pixels):
    """A Windows BMP with a two-entry palette and `pixels` as its data."""
    palette = b"\xff\xff\xff\x00\x00\x00\x00\x00"
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixels), 2835, 2835, 2, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + palette + pixels


def gif(width, height):
    """A GIF whose image descriptor is followed by no image data at all."""
    screen = struct.pack("<HHBBB", width, height, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff"
    image = b"," + struct.pack("<HHHHB", 0, 0, width, height, 0)
    return b"GIF89a" + screen + image + b"\x02;"


def png(width, height, depth, color_type, data_bytes):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, 0)
    extra = chunk(b"PLTE", b"\x00\x00\x00\xff\xff\xff") if color_type == 3 else b""
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra + chunk(b"IDAT", zlib.compress(bytes(data_bytes)))
            + chunk(b"IEND", b""))


def tiff(width, height, strip):
    """A little-endian deflate TIFF of 8-bit grey with one strip."""
    entries = [(256, 4, width), (257, 4, height), (258, 3, 8), (259, 3, 8), (262, 3, 1), (273, 4, 0),
               (277, 3, 1), (278, 4, height), (279, 4, len(strip))]
    ifd_at = 8
    strip_at = ifd_at + 2 + 12 * len(entries) + 4
    ifd = struct.pack("<H", len(entries))
    for tag, kind, value in entries:
        value = strip_at if tag == 273 else value
        packed = struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value)
        ifd += struct.pack("<HHI", tag, kind, 1) + packed
    return b"II*\x00" + struct.pack("<I", ifd_at) + ifd + struct.pack("<I", 0) + strip


def run(*command, stdin=None):
    return subprocess.run(command, input=stdin, stdout=subprocess.PIPE, check=True).stdout


def gradient_ppm(width, height):
    rows = bytes((x * 255 // width) if c != 1 else (y * 255 // height)
                 for y in range(height) for x in range(width) for c in range(3))
    return b"P6\n%d %d\n255\n" % (width, height) + rows


def jpeg_frame(jpeg, width, height):
    """The JPEG with its frame header (SOF0) saying width x height."""
    data = bytearray(jpeg)
    at = data.index(b"\xff\xc0")
    data[at + 5:at + 9] = struct.pack(">HH", height, width)
    return bytes(data)


def main():
    # BMP: run-length data that ends the image at once; raw rows cut short.
    write("bmp", "claimed-size-rle8", bmp(23170, 23170, 8, 1, b"\x00\x01\x00\x00"))
    write("bmp", "claimed-size-rle4", bmp(20000, 20000, 4, 2, b"\x00\x01\x00\x00"))
    # And run-length data that reaches the last row by moves alone.
    write("bmp", "claimed-size-moves", bmp(23170, 23170, 8, 1, b"\x00\x02\x00\xff" * 91 + b"\x00\x01"))
    write("bmp", "claimed-size", bmp(20000, 20000, 8, 0, bytes(16)))
    write("gif", "claimed-size", gif(22000, 22000))
    # PNG: a palette image (libpng's path) and 16-bit RGBA (the tool's own decoder).
    write("png", "claimed-size-palette", png(20000, 20000, 8, 3, 2000))
    write("png", "claimed-size", png(8192, 8192, 16, 6, 2000))
    write("pnm", "claimed-size", b"P5 12000 12000 255\n" + bytes(12))
    write("pam", "claimed-size", b"P7\nWIDTH 12000\nHEIGHT 12000\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n"
          + bytes(12))
    write("tiff", "claimed-size", tiff(20000, 20000, zlib.compress(bytes(20000 * 8))))
    with tempfile.TemporaryDirectory() as work:
        small = os.path.join(work, "small.ppm")
        with open(small, "wb") as f:
            f.write(gradient_ppm(64, 48))
        # A frame of 1568 x 64895 over a few hundred bytes; the data of 64 x
        # 48 in a frame of 13000 x 13000; and in one of 200 x 200, which is
        # not too short to be decoded, but whose data runs out in its rows.
        jpeg = run("cjpeg", "-grayscale", small)
        write("jpeg", "claimed-size", jpeg_frame(jpeg, 1568, 64895))
        write("jpeg", "claimed-size-frame", jpeg_frame(run("cjpeg", small), 13000, 13000))
        write("jpeg", "corrupt-data", jpeg_frame(run("cjpeg", small), 200, 200))
        # WebP: a lossy picture whose frame says 9000 x 9000.
        webp = bytearray(run("cwebp", "-quiet", small, "-o", "-"))
        at = webp.index(b"\x9d\x01\x2a")
        webp[at + 3:at + 7] = struct.pack("<HH", 9000, 9000)
        write("webp", "claimed-size", bytes(webp))


if __name__ == "__main__":
    main()
