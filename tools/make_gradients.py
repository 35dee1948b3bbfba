#!/usr/bin/env python3
"""Writes a few gradient presets (".vsg") with their 36 x 36 thumbnails into
resources/gradients/: three built-in presets by name and one of colour and opacity stops."""
import os
import struct
import sys
import zlib

N = 36

# name: (palette method, preset name or None, colour stops, opacity stops); a stop is
# (position, (r, g, b)) and an opacity stop (position, opacity 0..255).
PRESETS = {
    "fire": (1, "Fire", [(0, (255, 242, 0)), (0.72, (243, 3, 1)), (1, (79, 8, 8))], []),
    "ocean": (1, "Ocean", [(0, (3, 212, 168)), (0.25, (31, 214, 220)), (1, (0, 92, 191))], []),
    "daybreak": (1, "Daybreak", [(0, (94, 158, 255)), (0.5, (152, 200, 249)), (1, (255, 235, 250))], []),
    "redfade": (2, None, [(0, (200, 20, 20)), (0.5, (255, 160, 0)), (1, (255, 240, 120))], [(0, 255), (1, 0)]),
}


def lerp(stops, t):
    if t <= stops[0][0]:
        return stops[0][1]
    for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
        if t <= p1:
            h = (t - p0) / (p1 - p0) if p1 > p0 else 1
            if isinstance(c0, tuple):
                return tuple(round(a + (b - a) * h) for a, b in zip(c0, c1))
            return round(c0 + (c1 - c0) * h)
    return stops[-1][1]


def png(path, rows):
    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def argb(rgb, alpha=255):
    v = (alpha << 24) | (rgb[0] << 16) | (rgb[1] << 8) | rgb[2]
    return v - (1 << 32) if v >= 1 << 31 else v  # stored as a signed decimal


def vsg(method, preset, colours, opacities):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<Gradient>",
             "  <Color1>$FFFFFFFF</Color1>", "  <Color2>$FF000000</Color2>",
             "  <Direction>Horizontal</Direction>", "  <FillMethod>Col1 to Col2</FillMethod>",
             "  <PaletteMethod>%d</PaletteMethod>" % method]
    if method == 1:
        lines.append("  <Preset>%s</Preset>" % preset)
    else:
        lines.append("  <ColorStops>")
        lines += ['    <Stop Color="%d" Position="%g"/>' % (argb(c), p) for p, c in colours]
        lines.append("  </ColorStops>")
        lines.append("  <AlphaStops>")
        # An opacity stop is grey: black opaque, white transparent.
        lines += ['    <Stop Color="%d" Position="%g"/>' % (argb((255 - a,) * 3), p) for p, a in opacities]
        lines.append("  </AlphaStops>")
    lines.append("</Gradient>")
    return "\n".join(lines) + "\n"


def thumbnail(colours, opacities):
    rows = []
    for y in range(N):
        row = []
        for x in range(N):
            t = x / (N - 1)
            a = lerp(opacities, t) if opacities else 255
            # Over a chessboard, so that transparency shows.
            board = 255 if ((x // 6 + y // 6) % 2) else 204
            c = lerp(colours, t)
            row.append(tuple(round((v * a + board * (255 - a)) / 255) for v in c) + (255,))
        rows.append(row)
    return rows


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources", "gradients")
    os.makedirs(out, exist_ok=True)
    for name, (method, preset, colours, opacities) in PRESETS.items():
        with open(os.path.join(out, name + ".vsg"), "w", encoding="utf-8") as f:
            f.write(vsg(method, preset, colours, opacities))
        png(os.path.join(out, name + ".png"), thumbnail(colours, opacities))


if __name__ == "__main__":
    main()
