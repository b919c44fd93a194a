#!/usr/bin/env python3
"""Writes the small BMP files the picture tests load as resources. Run it from this folder; the
output is committed so the build needs no Python. The pixel patterns are the ones the tests
expect (see picture_test.cpp)."""
import struct


def bmp(path, width, height, bits, rows, palette=()):
    """rows: top row first, each a list of (r, g, b) or of palette indices."""
    bpp = bits // 8
    stride = (width * bpp + 3) & ~3
    data = b""
    for row in reversed(rows):  # BMP rows run bottom-up
        line = b""
        for px in row:
            line += bytes([px]) if bits == 8 else bytes([px[2], px[1], px[0]])
        data += line + b"\0" * (stride - len(line))
    pal = b"".join(bytes([b, g, r, 0]) for (r, g, b) in palette)
    offset = 14 + 40 + len(pal)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data), 2835, 2835,
                       len(palette), len(palette))
    with open(path, "wb") as f:
        f.write(header + info + pal + data)


# 24-bit, 5 x 3: pixel (x, y) is (10x, 20y, 200).
bmp("a/BORDERS.bmp", 5, 3, 24, [[(10 * x, 20 * y, 200) for x in range(5)] for y in range(3)])
# 8-bit with a four-colour palette, 4 x 2: pixel (x, y) has index (x + y) % 4.
bmp("a/Logo8.bmp", 4, 2, 8, [[(x + y) % 4 for x in range(4)] for y in range(2)],
    palette=[(255, 0, 0), (0, 255, 0), (0, 0, 255), (9, 99, 199)])
# Another module holds a bitmap of the same name: 2 x 2 of (1, 2, 3).
bmp("b/borders.bmp", 2, 2, 24, [[(1, 2, 3)] * 2] * 2)
# Not a picture at all.
with open("a/broken.bmp", "wb") as f:
    f.write(b"BM this is no bitmap")


def ico32(path, width, height, pixels):
    """A one-image icon with 32-bit pixels (r, g, b, a), top row first, and an empty AND mask."""
    xor = b""
    for row in reversed(pixels):
        xor += b"".join(bytes([b, g, r, a]) for (r, g, b, a) in row)
    mask_stride = ((width + 31) // 32) * 4
    andmask = b"\0" * (mask_stride * height)
    info = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, len(xor) + len(andmask),
                       0, 0, 0, 0)
    image = info + xor + andmask
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width, height, 0, 0, 1, 32, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(header + entry + image)


# 4 x 4 icon: pixel (x, y) is (50x, 50y, 100) with alpha 60x + 15y + 10.
ico32("a/Flame.ico", 4, 4,
      [[(50 * x, 50 * y, 100, 60 * x + 15 * y + 10) for x in range(4)] for y in range(4)])
