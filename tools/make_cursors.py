#!/usr/bin/env python3
"""Draws the engine's cursor images (32 x 32 RGBA PNGs) into resources/cursors/."""
import math
import os
import struct
import sys
import zlib

N = 32


def png(path, pixels):
    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


class Canvas:
    def __init__(self):
        self.ink = set()

    def dot(self, x, y):
        if 0 <= x < N and 0 <= y < N:
            self.ink.add((x, y))

    def line(self, x0, y0, x1, y1):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.dot(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps))

    def rect(self, x0, y0, x1, y1):
        self.line(x0, y0, x1, y0)
        self.line(x1, y0, x1, y1)
        self.line(x1, y1, x0, y1)
        self.line(x0, y1, x0, y0)

    def ellipse(self, cx, cy, rx, ry, a0=0.0, a1=360.0):
        for i in range(361):
            a = math.radians(a0 + (a1 - a0) * i / 360)
            self.dot(round(cx + rx * math.cos(a)), round(cy - ry * math.sin(a)))

    def fill(self, points):
        for p in points:
            self.dot(*p)

    def pixels(self):
        out = [[(0, 0, 0, 0)] * N for _ in range(N)]
        for (x, y) in self.ink:
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    if 0 <= x + dx < N and 0 <= y + dy < N and (x + dx, y + dy) not in self.ink:
                        out[y + dy][x + dx] = (255, 255, 255, 255)
        for (x, y) in self.ink:
            out[y][x] = (0, 0, 0, 255)
        return out


def cross(c):
    c.line(10, 0, 10, 20)
    c.line(0, 10, 20, 10)


def arrow(c):
    c.line(1, 1, 1, 16)
    c.line(1, 1, 12, 12)
    c.line(1, 16, 5, 12)
    c.line(5, 12, 12, 12)
    c.line(5, 13, 8, 19)


def rotation(c):
    c.ellipse(15, 15, 9, 9, 30, 330)
    x, y = 15 + round(9 * math.cos(math.radians(30))), 15 - round(9 * math.sin(math.radians(30)))
    c.line(x, y, x - 5, y)
    c.line(x, y, x + 1, y + 5)
    c.line(14, 15, 16, 15)
    c.line(15, 14, 15, 16)


def sizecopy(c):
    arrow(c)
    c.line(23, 17, 23, 29)
    c.line(17, 23, 29, 23)


def horiz_guide(c):
    c.line(4, 15, 26, 15)
    c.line(15, 4, 15, 26)
    c.line(15, 4, 11, 8)
    c.line(15, 4, 19, 8)
    c.line(15, 26, 11, 22)
    c.line(15, 26, 19, 22)


def vert_guide(c):
    c.line(15, 4, 15, 26)
    c.line(4, 15, 26, 15)
    c.line(4, 15, 8, 11)
    c.line(4, 15, 8, 19)
    c.line(26, 15, 22, 11)
    c.line(26, 15, 22, 19)


def with_cross(extra):
    def draw(c):
        cross(c)
        extra(c)
    return draw


IMAGES = {
    "rotation": rotation,
    "sizecopy": sizecopy,
    "crdtpcross": cross,
    "crdtpcrossline": with_cross(lambda c: c.line(18, 29, 29, 18)),
    "crdtpcrossarrow": with_cross(lambda c: (c.line(18, 29, 29, 18), c.line(29, 18, 24, 18), c.line(29, 18, 29, 23))),
    "crdtpcrossrectangle": with_cross(lambda c: c.rect(17, 19, 29, 28)),
    "crdtpcrossellipse": with_cross(lambda c: c.ellipse(23, 24, 6, 5)),
    "crdtpcrosstext": with_cross(lambda c: (c.line(17, 17, 29, 17), c.line(23, 17, 23, 29), c.line(21, 29, 25, 29))),
    "crdtpcrossimage": with_cross(lambda c: (c.rect(16, 18, 30, 29), c.line(17, 28, 21, 23), c.line(21, 23, 24, 26),
                                             c.line(24, 26, 26, 24), c.line(26, 24, 29, 28), c.rect(26, 20, 27, 21))),
    "crdtphorizguide": horiz_guide,
    "crdtpvertguide": vert_guide,
}

def drag_box(c):
    c.rect(10, 20, 20, 29)


def drag_copy(c):
    arrow(c)
    drag_box(c)
    c.line(15, 22, 15, 27)
    c.line(13, 24, 17, 24)


def drag_move(c):
    arrow(c)
    drag_box(c)


def drag_link(c):
    arrow(c)
    drag_box(c)
    c.line(12, 27, 18, 22)
    c.line(18, 22, 15, 22)
    c.line(18, 22, 18, 25)


def scrolled(draw):
    def inner(c):
        draw(c)
        c.line(24, 20, 24, 30)
        c.line(24, 20, 22, 22)
        c.line(24, 20, 26, 22)
        c.line(24, 30, 22, 28)
        c.line(24, 30, 26, 28)
    return inner


def magnifier(c):
    c.ellipse(12, 12, 8, 8)
    c.line(18, 18, 28, 28)
    c.line(19, 18, 29, 28)
    c.line(8, 12, 16, 12)


def zoom_in(c):
    magnifier(c)
    c.line(12, 8, 12, 16)


def swap(c):
    c.line(6, 10, 24, 10)
    c.line(24, 10, 20, 6)
    c.line(24, 10, 20, 14)
    c.line(24, 20, 6, 20)
    c.line(6, 20, 10, 16)
    c.line(6, 20, 10, 24)


def swap_ok(c):
    swap(c)
    c.line(18, 27, 21, 30)
    c.line(21, 30, 29, 22)


def moved(c):
    c.line(15, 3, 15, 27)
    c.line(3, 15, 27, 15)
    for (x, y, dx, dy) in ((15, 3, 3, 3), (15, 27, 3, -3), (3, 15, 3, 3), (27, 15, -3, 3)):
        c.line(x, y, x + dx, y + dy)
        c.line(x, y, x - dx if dy != 3 or dx != 3 else x + dx, y + dy if dx == 3 and dy == 3 else y - dy)


SHELL_IMAGES = {
    "dtcopy": drag_copy,
    "dtmove": drag_move,
    "dtlink": drag_link,
    "dtcopysc": scrolled(drag_copy),
    "dtmovesc": scrolled(drag_move),
    "dtlinksc": scrolled(drag_link),
    "zoomin": zoom_in,
    "zoomout": magnifier,
    "zoomswapok": swap_ok,
    "zoomswap": swap,
    "zoommoved": moved,
}


def write_all(images, out):
    os.makedirs(out, exist_ok=True)
    for name, draw in images.items():
        c = Canvas()
        draw(c)
        png(os.path.join(out, name + ".png"), c.pixels())


if __name__ == "__main__":
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources")
    write_all(IMAGES, os.path.join(root, "cursors"))
    write_all(SHELL_IMAGES, os.path.join(root, "shellcursors"))
