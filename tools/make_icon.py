#!/usr/bin/env python3
"""Draws the program's icon, a wall calendar with a photo, as an SVG into resources/desktop/,
and renders it as PNG pictures of the sizes desktops look for (orvatia-48.png and the others),
with librsvg's rsvg-convert or libvips' vipsthumbnail, whichever is installed.

  tools/make_icon.py [FOLDER]
"""
import os
import shutil
import subprocess
import sys

SIZE = 256
PNG_SIZES = (32, 48, 64, 128, 256)


def rect(x, y, w, h, fill, rx=0, extra=""):
    return f'  <rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{rx}" fill="{fill}"{extra}/>\n'


def icon():
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">\n']
    # The sheet with its shadow, the binding rings and the photo on the upper half.
    out.append(rect(36, 30, 192, 212, "#c3c8cf", 14))
    out.append(rect(28, 22, 192, 212, "#fdfdfb", 14, ' stroke="#5b6470" stroke-width="4"'))
    out.append(rect(44, 44, 160, 92, "#4f8fd6"))
    out.append('  <path d="M44 136 L92 82 L124 112 L148 92 L204 136 Z" fill="#3a7d44"/>\n')
    out.append('  <circle cx="170" cy="70" r="13" fill="#f6d04d"/>\n')
    for x in (76, 124, 172):
        out.append(rect(x - 5, 10, 10, 26, "#5b6470", 5))
    # The month grid: five weeks of seven days, Sunday in red.
    for row in range(5):
        for col in range(7):
            fill = "#d23c3c" if col == 6 else "#7d8794"
            out.append(rect(48 + col * 22, 150 + row * 16, 14, 9, fill, 2))
    out.append("</svg>\n")
    return "".join(out)


def render_png(svg, size, target):
    if shutil.which("rsvg-convert"):
        command = ["rsvg-convert", "-w", str(size), "-h", str(size), "-o", target, svg]
    elif shutil.which("vipsthumbnail"):
        command = ["vipsthumbnail", svg, "-s", str(size), "-o", target]
    else:
        sys.exit("neither rsvg-convert nor vipsthumbnail is installed: the PNG icons cannot be made")
    subprocess.run(command, check=True)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources", "desktop")
    svg = os.path.join(folder, "orvatia.svg")
    with open(svg, "w", encoding="utf-8") as f:
        f.write(icon())
    for size in PNG_SIZES:
        render_png(svg, size, os.path.join(folder, "orvatia-%d.png" % size))


if __name__ == "__main__":
    main()
