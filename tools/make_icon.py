#!/usr/bin/env python3
"""Draws the program icon and writes res/app.ico.

The picture is made here from a few shapes (a rounded blue tile, two speech
bubbles and three dots), each a signed distance function, so every size is
drawn crisply with one-pixel anti-aliasing. Each size is a 32-bit RGBA PNG;
the ICO holds them as PNG entries. Standard library only.

  make_icon.py [OUT.ico]      write the icon (default: res/app.ico)
  make_icon.py --check [ICO]  exit 1 unless ICO holds exactly these pictures
"""
import math
import os
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 128, 256)

TILE_TOP = (30, 120, 196)
TILE_BOTTOM = (11, 79, 138)     # the header band's colour
BACK_BUBBLE = (150, 200, 242)
FRONT_BUBBLE = (255, 255, 255)
DOTS = (11, 79, 138)


# ---- shapes: signed distance in picture units (0..1), negative inside ----

def rounded_rect(x, y, x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r
    dx, dy = abs(x - cx) - hx, abs(y - cy) - hy
    outside = math.hypot(max(dx, 0.0), max(dy, 0.0))
    inside = min(max(dx, dy), 0.0)
    return outside + inside - r


def circle(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def triangle(x, y, a, b, c):
    # Exact distance to a triangle given counter-clockwise or clockwise.
    def seg(px, py, ax, ay, bx, by):
        ex, ey = bx - ax, by - ay
        wx, wy = px - ax, py - ay
        t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
        return math.hypot(wx - ex * t, wy - ey * t)

    d = min(seg(x, y, *a, *b), seg(x, y, *b, *c), seg(x, y, *c, *a))

    def side(p, q):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])

    s1, s2, s3 = side(a, b), side(b, c), side(c, a)
    inside = (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)
    return -d if inside else d


def tile(x, y):
    return rounded_rect(x, y, 0.03, 0.03, 0.97, 0.97, 0.20)


def back_bubble(x, y):
    body = rounded_rect(x, y, 0.36, 0.16, 0.88, 0.54, 0.11)
    tail = triangle(x, y, (0.66, 0.50), (0.80, 0.50), (0.84, 0.66))
    return min(body, tail)


def front_bubble(x, y):
    body = rounded_rect(x, y, 0.12, 0.34, 0.70, 0.76, 0.13)
    tail = triangle(x, y, (0.20, 0.70), (0.36, 0.70), (0.14, 0.88))
    return min(body, tail)


def dots(x, y):
    return min(circle(x, y, cx, 0.55, 0.048) for cx in (0.27, 0.41, 0.55))


def coverage(d, px):
    """Share of a pixel covered by a shape at distance d (units), px = 1 pixel."""
    return max(0.0, min(1.0, 0.5 - d / px))


def draw(size):
    """RGBA bytes of the picture at size x size pixels, rows top to bottom."""
    px = 1.0 / size
    rows = []
    for j in range(size):
        y = (j + 0.5) * px
        row = bytearray()
        for i in range(size):
            x = (i + 0.5) * px
            # Composite front to back over transparent, premultiplied.
            r = g = b = a = 0.0
            t = y
            top = tuple(TILE_TOP[k] + (TILE_BOTTOM[k] - TILE_TOP[k]) * t for k in range(3))
            layers = (
                (tile(x, y), top),
                (back_bubble(x, y), BACK_BUBBLE),
                (front_bubble(x, y), FRONT_BUBBLE),
                (dots(x, y), DOTS),
            )
            for d, colour in layers:
                c = coverage(d, px)
                if c <= 0.0:
                    continue
                r = colour[0] * c + r * (1 - c)
                g = colour[1] * c + g * (1 - c)
                b = colour[2] * c + b * (1 - c)
                a = c + a * (1 - c)
            if a > 0:
                row += bytes((round(r / a), round(g / a), round(b / a), round(a * 255)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


# ---- PNG and ICO ----

def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def make_png(size, rows):
    raw = b"".join(b"\x00" + row for row in rows)  # filter type 0 per row
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) +
            png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))


def make_ico(pngs):
    head = struct.pack("<HHH", 0, 1, len(pngs))
    offset = len(head) + 16 * len(pngs)
    entries, blobs = b"", b""
    for size, png in pngs:
        dim = 0 if size >= 256 else size  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(png), offset)
        blobs += png
        offset += len(png)
    return head + entries + blobs


def read_ico_pixels(data):
    """{size: raw scanlines} of an ICO with PNG entries; raises on anything else."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1:
        raise ValueError("not an icon file")
    out = {}
    for n in range(count):
        w, h, _, _, planes, bits, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * n)
        png = data[offset:offset + length]
        if png[:8] != b"\x89PNG\r\n\x1a\n":
            raise ValueError("entry %d is not a PNG" % n)
        pos, idat, ihdr = 8, b"", None
        while pos < len(png):
            (length_,) = struct.unpack_from(">I", png, pos)
            kind_ = png[pos + 4:pos + 8]
            body = png[pos + 8:pos + 8 + length_]
            if kind_ == b"IHDR":
                ihdr = struct.unpack(">IIBBBBB", body)
            elif kind_ == b"IDAT":
                idat += body
            pos += 12 + length_
        size = ihdr[0]
        if (w or 256) != size or (h or 256) != size or ihdr[1] != size or ihdr[2:4] != (8, 6) or bits != 32:
            raise ValueError("entry %d: unexpected header" % n)
        out[size] = zlib.decompress(idat)
    return out


def build():
    return [(s, make_png(s, draw(s))) for s in SIZES]


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    default = os.path.join(root, "res", "app.ico")
    if argv and argv[0] == "--check":
        path = argv[1] if len(argv) > 1 else default
        with open(path, "rb") as f:
            have = read_ico_pixels(f.read())
        want = {s: b"".join(b"\x00" + r for r in draw(s)) for s in SIZES}
        if have != want:
            print("%s does not match the picture drawn by %s; run it again" % (path, sys.argv[0]), file=sys.stderr)
            return 1
        return 0
    path = argv[0] if argv else default
    with open(path, "wb") as f:
        f.write(make_ico(build()))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
