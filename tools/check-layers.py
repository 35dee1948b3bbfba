#!/usr/bin/env python3
"""Fails when a source of the engine includes a header of a higher engine layer.

The layers, from the bottom up, are the sub-folders of engine/ listed in LAYERS; engine/engine.*
(start-up and shut-down) stands above them all. A file may include headers of its own layer
and of the layers below it.
"""
import pathlib
import re
import sys

LAYERS = ["pixels", "storage", "pictures", "shapes", "text", "photos", "document"]
TOP = len(LAYERS)

root = pathlib.Path(__file__).resolve().parent.parent
include = re.compile(r'^\s*#\s*include\s+"engine/([^"]+)"', re.M)


def rank(relative):
    parts = relative.split("/")
    if len(parts) == 1:
        return TOP
    if parts[0] not in LAYERS:
        return None
    return LAYERS.index(parts[0])


failures = []
unknown = []
for path in sorted((root / "engine").rglob("*")):
    if path.suffix not in (".h", ".cpp", ".inc"):
        continue
    relative = path.relative_to(root / "engine").as_posix()
    own = rank(relative)
    if own is None:
        unknown.append(relative)
        continue
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        m = include.match(line)
        if not m:
            continue
        target = rank(m.group(1))
        if target is None:
            unknown.append(f"{relative}:{number}: engine/{m.group(1)}")
        elif target > own:
            failures.append(f"engine/{relative}:{number}: includes engine/{m.group(1)}, a higher layer")

for u in unknown:
    print(f"not in a layer: {u}")
for f in failures:
    print(f)
if failures or unknown:
    sys.exit(1)
print(f"engine layers: no upward include ({' < '.join(LAYERS)} < engine)")
