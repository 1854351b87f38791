"""Pieces of MacPaint files for the seed-corpus scripts: headers and
PackBits packets."""

ROW = 72
ROWS = 720


def bare_header(version, pattern=0):
    """A 512-byte MacPaint header: the version, then `pattern` bytes."""
    b = bytearray([pattern]) * 512
    b[0:4] = version.to_bytes(4, "big")
    return bytes(b)


def repeat(value, n):
    """A repeat packet: control 257 - n, then the byte."""
    return bytes([257 - n, value])


def literal(data):
    """A literal packet: control len - 1, then the bytes."""
    return bytes([len(data) - 1]) + bytes(data)


def white_rows(n):
    return repeat(0, ROW) * n
