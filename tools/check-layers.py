#!/usr/bin/env python3
"""Fails when a source includes a header of a higher layer of its folder.

engine/: the layers, from the bottom up, are the sub-folders listed in ENGINE; engine/engine.*
(start-up and shut-down) stands above them all. A file may include headers of its own layer and
of the layers below it.

app/: the folders listed in APP, from the bottom up (folders of one rank may not use each other);
the files directly in app/ (main.cpp) stand above them all. The main window (`TfrmMain`) and its
components (the `TMain*` classes, each in the folder of its concern) reach one another through the
window, so a file of a component (its header's class is one, or it defines members of one) may
include the header of any other component; every other include follows the order.

Usage: check-layers.py [engine|app]... (both when none is named).
"""
import pathlib
import re
import sys

ENGINE = [["pixels"], ["storage"], ["pictures"], ["shapes"], ["text"], ["photos"], ["document"]]
APP = [["program"], ["window"], ["editing"], ["drops"], ["pages"], ["library", "output", "calendar"]]

root = pathlib.Path(__file__).resolve().parent.parent
component_class = re.compile(r"^class (TfrmMain|TMain\w+)\b[^;]*$", re.M)
component_member = re.compile(r"^[^\s/#].*\b(TfrmMain|TMain\w+)::", re.M)


def check(folder, layers):
    ranks = {name: i for i, group in enumerate(layers) for name in group}
    top = len(layers)
    include = re.compile(r'^\s*#\s*include\s+"' + folder + r'/([^"]+)"', re.M)
    base = root / folder

    def place(relative):
        steps = relative.split("/")
        if len(steps) == 1:
            return top, ""
        if steps[0] not in ranks:
            return None, steps[0]
        return ranks[steps[0]], steps[0]

    components = set()
    if folder == "app":
        for header in base.rglob("*.h"):
            if component_class.search(header.read_text(encoding="utf-8")):
                components.add(header.relative_to(base).with_suffix("").as_posix())

    failures, unknown = [], []
    for path in sorted(base.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".inc"):
            continue
        relative = path.relative_to(base).as_posix()
        own, own_folder = place(relative)
        if own is None:
            unknown.append(f"{folder}/{relative}")
            continue
        text = path.read_text(encoding="utf-8")
        is_component = relative.rsplit(".", 1)[0] in components or bool(component_member.search(text))
        for number, line in enumerate(text.splitlines(), 1):
            m = include.match(line)
            if not m:
                continue
            target, target_folder = place(m.group(1))
            if target is None:
                unknown.append(f"{folder}/{relative}:{number}: {folder}/{m.group(1)}")
                continue
            if is_component and m.group(1).rsplit(".", 1)[0] in components:
                continue
            if target > own or (target == own and target_folder != own_folder):
                failures.append(f"{folder}/{relative}:{number}: includes {folder}/{m.group(1)}, "
                                f"{'a higher layer' if target > own else 'a folder of its own rank'}")
    for u in unknown:
        print(f"not in a layer: {u}")
    for f in failures:
        print(f)
    if failures or unknown:
        return False
    order = " < ".join("/".join(group) for group in layers)
    print(f"{folder} layers: no upward include ({order} < {folder})")
    return True


wanted = sys.argv[1:] or ["engine", "app"]
ok = True
for name in wanted:
    if name == "engine":
        ok = check("engine", ENGINE) and ok
    elif name == "app":
        ok = check("app", APP) and ok
    else:
        print(f"unknown folder: {name}")
        ok = False
sys.exit(0 if ok else 1)
