#!/usr/bin/env python3
"""Draws the programs' and the installer's icon, ImportacaoTarvo.ico: a table of the old system
(white rows on the window's navy) over a gold database drum, the import in one picture. Every
size is drawn at four times its size and averaged down, so the edges are smooth; each is a
32-bit image with its mask, the form every Windows and NSIS reads.

    cmake/windows/draw-icon.py            # rewrites cmake/windows/ImportacaoTarvo.ico
"""
import math
import os
import struct

NAVY = (0, 0, 128)
WHITE = (255, 255, 255)
GOLD = (232, 176, 32)
DARK_GOLD = (170, 120, 10)
SIZES = (16, 24, 32, 48, 64)


def shape_colour(x, y):
    """The colour at (x, y) of the unit square, or None outside the icon."""
    # The ground: a square with rounded corners.
    r = 0.16
    dx = max(abs(x - 0.5) - (0.5 - r), 0.0)
    dy = max(abs(y - 0.5) - (0.5 - r), 0.0)
    if dx * dx + dy * dy > r * r:
        return None
    # The drum: an ellipse on top of a body, lower right.
    cx, top, bottom, half = 0.62, 0.50, 0.84, 0.26
    ry = 0.08
    if abs(x - cx) <= half:
        t = (x - cx) / half
        lid = ry * math.sqrt(max(0.0, 1 - t * t))
        if top - lid <= y <= top + lid:
            return GOLD if y < top + lid * 0.35 else DARK_GOLD
        if top <= y <= bottom + lid:
            return GOLD
    # The table: three white rows, upper left.
    if 0.14 <= x <= 0.58:
        for row in range(3):
            row_top = 0.16 + row * 0.11
            if row_top <= y <= row_top + 0.07:
                return WHITE
    return NAVY


def draw(size):
    """Rows of (r, g, b, a) from the top, each pixel the mean of 4 x 4 samples."""
    n = 4
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0]
            inside = 0
            for sy in range(n):
                for sx in range(n):
                    c = shape_colour((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    if c is not None:
                        inside += 1
                        for i in range(3):
                            acc[i] += c[i]
            if inside:
                row.append(tuple(round(a / inside) for a in acc) + (round(255 * inside / (n * n)),))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def dib(size):
    """A 32-bit DIB with its AND mask, as an icon directory entry holds it."""
    rows = draw(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def main():
    images = [dib(s) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, image in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    out += b"".join(images)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ImportacaoTarvo.ico")
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
