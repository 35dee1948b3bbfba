#!/usr/bin/env python3
"""Draws the retouch window's brush pictures (64 x 64 greyscale PNGs; dark paints) into
resources/brushes/: a hard-edged star, a chalk-like spatter and a soft bristle stroke."""
import math
import os
import random
import struct
import sys
import zlib

N = 64


def png(path, rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 0, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def coverage(inside, samples=4):
    """Grey rows (255 white, 0 black) from a test of points, anti-aliased by supersampling."""
    rows = []
    for y in range(N):
        row = []
        for x in range(N):
            hits = sum(inside(x + (i + 0.5) / samples, y + (j + 0.5) / samples)
                       for i in range(samples) for j in range(samples))
            row.append(255 - round(255 * hits / (samples * samples)))
        rows.append(row)
    return rows


def star(x, y):
    dx, dy = x - N / 2, y - N / 2
    r = math.hypot(dx, dy)
    a = math.atan2(dy, dx)
    # Five points: the radius swings between 0.45 and 1 of the half side.
    edge = N / 2 * (0.45 + 0.55 * abs(math.cos(2.5 * a)) ** 3)
    return r <= edge - 1


def spatter():
    rng = random.Random(11)  # a fixed start value, so the picture is the same every run
    dots = []
    for _ in range(70):
        a = rng.uniform(0, 2 * math.pi)
        d = abs(rng.gauss(0, N / 6))
        dots.append((N / 2 + d * math.cos(a), N / 2 + d * math.sin(a), rng.uniform(1, 4.5)))
    return lambda x, y: any((x - cx) ** 2 + (y - cy) ** 2 <= r * r for cx, cy, r in dots)


def bristles():
    rows = []
    rng = random.Random(5)
    strength = [rng.uniform(0.35, 1) for _ in range(N)]
    for y in range(N):
        row = []
        for x in range(N):
            d = math.hypot((x + 0.5 - N / 2) / (N / 2), (y + 0.5 - N / 2) / (N / 2.8))
            fall = max(0.0, 1 - d) ** 0.7
            row.append(255 - round(255 * fall * strength[x]))
        rows.append(row)
    return rows


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources", "brushes")
    os.makedirs(out, exist_ok=True)
    png(os.path.join(out, "star.png"), coverage(star))
    png(os.path.join(out, "spatter.png"), coverage(spatter(), 2))
    png(os.path.join(out, "bristles.png"), bristles())


if __name__ == "__main__":
    main()
