#!/usr/bin/env python3
"""Draws the program's icon, a wall calendar with a photo, as an SVG into resources/desktop/."""
import os
import sys

SIZE = 256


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


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = os.path.join(root, "resources", "desktop", "orvatia.svg")
    if len(sys.argv) > 1:
        target = sys.argv[1]
    with open(target, "w", encoding="utf-8") as f:
        f.write(icon())


if __name__ == "__main__":
    main()
