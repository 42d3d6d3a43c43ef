#!/usr/bin/env python3
"""Draws the application's icon motif and writes every icon file the program uses.

The motif, at any size: on a white ground, an upright document sheet with a green border
and a pale green fill, three short grey-green text lines in its upper half, and a bold
dark green check mark across its lower half. Axis-aligned parts are snapped to whole
pixels so that small sizes stay crisp; the check mark is smoothed by supersampling.
Every pixel is opaque.

Writes, beside this script: 32x32.png, 128x128.png, 128x128@2x.png (256 x 256) and
icon.ico (PNG images of 32, 16, 24, 48, 64 and 256 pixels, in that order), and replaces
the pixel block of APP_WINDOW_ICON in ../src/config/window_icon.cpp with the
32 x 32 image. Run by hand after changing the drawing: python3 native/icons/make_icons.py
Uses the standard library only.
"""

import math
import pathlib
import struct
import sys
import zlib

HERE = pathlib.Path(__file__).resolve().parent
ICON_CPP = HERE.parent / "src" / "config" / "window_icon.cpp"
BEGIN_MARK = "// BEGIN APP_WINDOW_ICON pixels"
END_MARK = "// END APP_WINDOW_ICON pixels"

WHITE = (255, 255, 255)
BORDER_GREEN = (46, 139, 87)
PALE_GREEN = (232, 245, 233)
LINE_GREY_GREEN = (127, 155, 138)
CHECK_DARK_GREEN = (27, 94, 32)


class Motif:
    """The motif's geometry at one size, in pixel units."""

    def __init__(self, size):
        s = size
        self.size = s
        self.left = round(0.20 * s)
        self.right = s - self.left
        self.top = round(0.06 * s)
        self.bottom = s - self.top
        self.border = max(1, round(0.05 * s))
        thickness = max(1, round(0.045 * s))
        spacing = max(thickness + 1, round(0.09 * s))
        x0 = self.left + self.border + max(1, round(0.07 * s))
        y0 = self.top + self.border + max(1, round(0.07 * s))
        self.lines = []
        for i, length in enumerate((0.36, 0.30, 0.22)):
            y = y0 + i * spacing
            self.lines.append((x0, y, x0 + max(2, round(length * s)), y + thickness))
        self.check = [(0.34 * s, 0.67 * s), (0.46 * s, 0.79 * s), (0.67 * s, 0.55 * s)]
        self.check_half_width = max(2.0, 0.11 * s) / 2.0
        xs = [p[0] for p in self.check]
        ys = [p[1] for p in self.check]
        pad = self.check_half_width + 1.0
        self.check_box = (min(xs) - pad, min(ys) - pad, max(xs) + pad, max(ys) + pad)

    def in_check(self, x, y):
        limit = self.check_half_width * self.check_half_width
        for (ax, ay), (bx, by) in zip(self.check, self.check[1:]):
            dx, dy = bx - ax, by - ay
            t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)
            t = min(1.0, max(0.0, t))
            ex, ey = x - (ax + t * dx), y - (ay + t * dy)
            if ex * ex + ey * ey <= limit:
                return True
        return False

    def colour_at(self, x, y):
        """The colour of the point (x, y), layered from the ground up."""
        colour = WHITE
        if self.left <= x < self.right and self.top <= y < self.bottom:
            colour = BORDER_GREEN
            b = self.border
            if self.left + b <= x < self.right - b and self.top + b <= y < self.bottom - b:
                colour = PALE_GREEN
        for x0, y0, x1, y1 in self.lines:
            if x0 <= x < x1 and y0 <= y < y1:
                colour = LINE_GREY_GREEN
        if self.in_check(x, y):
            colour = CHECK_DARK_GREEN
        return colour

    def pixel(self, px, py):
        bx0, by0, bx1, by1 = self.check_box
        if px + 1 < bx0 or px > bx1 or py + 1 < by0 or py > by1:
            return self.colour_at(px + 0.5, py + 0.5)
        n = 8
        total = [0, 0, 0]
        for j in range(n):
            for i in range(n):
                c = self.colour_at(px + (i + 0.5) / n, py + (j + 0.5) / n)
                total[0] += c[0]
                total[1] += c[1]
                total[2] += c[2]
        return tuple(int(math.floor(v / (n * n) + 0.5)) for v in total)


_cache = {}


def draw(size):
    """The motif as RGBA bytes, rows from the top, every pixel opaque."""
    if size not in _cache:
        motif = Motif(size)
        out = bytearray()
        for py in range(size):
            for px in range(size):
                r, g, b = motif.pixel(px, py)
                out += bytes((r, g, b, 255))
        _cache[size] = bytes(out)
    return _cache[size]


def png(size):
    rgba = draw(size)
    stride = size * 4
    raw = b"".join(b"\x00" + rgba[y * stride:(y + 1) * stride] for y in range(size))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(sizes):
    images = [png(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(sizes, images):
        dim = 0 if s >= 256 else s
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def cpp_pixel_block(size):
    rgba = draw(size)
    lines = []
    for y in range(size):
        lines.append("    // row %d" % y)
        row = rgba[y * size * 4:(y + 1) * size * 4]
        for i in range(0, len(row), 16):
            lines.append("    " + " ".join("0x%02x," % b for b in row[i:i + 16]))
    return "\n".join(lines) + "\n"


def splice_window_icon():
    text = ICON_CPP.read_text(encoding="utf-8")
    begin = text.find(BEGIN_MARK)
    end = text.find(END_MARK)
    if begin < 0 or end < begin:
        sys.exit("make_icons: %s has no %r ... %r block" % (ICON_CPP, BEGIN_MARK, END_MARK))
    start = text.index("\n", begin) + 1
    line_start = text.rfind("\n", 0, end) + 1
    new_text = text[:start] + cpp_pixel_block(32) + text[line_start:]
    if new_text != text:
        ICON_CPP.write_text(new_text, encoding="utf-8")


def main():
    (HERE / "32x32.png").write_bytes(png(32))
    (HERE / "128x128.png").write_bytes(png(128))
    (HERE / "128x128@2x.png").write_bytes(png(256))
    (HERE / "icon.ico").write_bytes(ico([32, 16, 24, 48, 64, 256]))
    splice_window_icon()


if __name__ == "__main__":
    main()
