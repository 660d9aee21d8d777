#!/usr/bin/env python3
"""Draws the palette icon of TQLexora and writes it as a 16-colour .bmp file.

The picture: three blue spheres at the corners of an upright triangle and a red sphere at its
centre, every sphere joined to every other by a grey line, on a silver background.

    python3 make_icon.py [TQLEXORA.bmp] [--png preview.png]

--png also writes an enlarged PNG of a .bmp (the one just drawn, or any 4-bit one given with
--from), so a person can look at it.
"""

import argparse
import math
import struct
import zlib

SIZE = 25

# The 16-colour standard palette as (R, G, B).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0x80, 0x80, 0x80),
    (0xC0, 0xC0, 0xC0), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
MAROON, NAVY, GRAY, SILVER, RED, BLUE, WHITE = 1, 4, 7, 8, 9, 12, 15

CORNERS = [(12, 3), (3, 20), (21, 20)]
CENTRE = (12, 14)
RADIUS = 3.2


def blank():
    return [[SILVER] * SIZE for _ in range(SIZE)]


def draw_line(picture, a, b, colour):
    steps = max(abs(b[0] - a[0]), abs(b[1] - a[1]))
    for i in range(steps + 1):
        x = round(a[0] + (b[0] - a[0]) * i / steps)
        y = round(a[1] + (b[1] - a[1]) * i / steps)
        picture[y][x] = colour


def draw_sphere(picture, centre, body, shadow):
    """A disc lit from the upper left: a white highlight, the body colour, a darker rim."""
    cx, cy = centre
    reach = math.ceil(RADIUS)
    for y in range(cy - reach, cy + reach + 1):
        for x in range(cx - reach, cx + reach + 1):
            dx, dy = x - cx, y - cy
            if dx * dx + dy * dy > RADIUS * RADIUS:
                continue
            if (dx, dy) in ((-1, -1), (-2, -1), (-1, -2)):
                colour = WHITE
            elif dx + dy >= 3 or dx * dx + dy * dy > (RADIUS - 0.9) ** 2 and dx + dy > 0:
                colour = shadow
            else:
                colour = body
            picture[y][x] = colour


def draw_icon():
    picture = blank()
    spheres = CORNERS + [CENTRE]
    for i, a in enumerate(spheres):
        for b in spheres[i + 1:]:
            draw_line(picture, a, b, GRAY)
    for corner in CORNERS:
        draw_sphere(picture, corner, BLUE, NAVY)
    draw_sphere(picture, CENTRE, RED, MAROON)
    return picture


def row_bytes(row):
    """4-bit pixels, the first in the high nibble, padded to a 4-byte boundary."""
    padded = row + [0] * (-len(row) % 2)
    data = bytes((padded[i] << 4) | padded[i + 1] for i in range(0, len(padded), 2))
    return data + b"\0" * (-len(data) % 4)


def bitmap_resource(picture):
    """Info header, colour table and pixels (bottom row first): what a bitmap resource holds."""
    pixels = b"".join(row_bytes(row) for row in reversed(picture))
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 4, 0, len(pixels), 0, 0, 16, 0)
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    return header + colours + pixels


def bmp_file(resource):
    offset = 14 + 40 + 16 * 4
    return b"BM" + struct.pack("<IHHI", 14 + len(resource), 0, 0, offset) + resource


def read_bmp(data):
    """The pixels of a 4-bit .bmp as rows of RGB, top row first."""
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    if bits != 4:
        raise SystemExit("only 4-bit bitmaps can be previewed")
    table = [(data[54 + 4 * i + 2], data[54 + 4 * i + 1], data[54 + 4 * i]) for i in range(16)]
    stride = ((width + 1) // 2 + 3) // 4 * 4
    rows = []
    for r in range(height):
        line = data[offset + r * stride: offset + (r + 1) * stride]
        indices = [(line[x // 2] >> (4 if x % 2 == 0 else 0)) & 0xF for x in range(width)]
        rows.append([table[i] for i in indices])
    return list(reversed(rows))


def png_file(rows, scale):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    width, height = len(rows[0]) * scale, len(rows) * scale
    raw = b""
    for row in rows:
        line = b"\0" + b"".join(bytes(rgb) * scale for rgb in row)
        raw += line * scale
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", nargs="?", default="TQLEXORA.bmp")
    parser.add_argument("--png", help="also write an enlarged PNG preview here")
    parser.add_argument("--from", dest="source", help="preview this .bmp instead of drawing")
    parser.add_argument("--scale", type=int, default=12)
    args = parser.parse_args()

    if args.source:
        with open(args.source, "rb") as f:
            data = f.read()
    else:
        data = bmp_file(bitmap_resource(draw_icon()))
        with open(args.output, "wb") as f:
            f.write(data)
    if args.png:
        with open(args.png, "wb") as f:
            f.write(png_file(read_bmp(data), args.scale))


if __name__ == "__main__":
    main()
