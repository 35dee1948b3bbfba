#!/usr/bin/env python3
"""Decodes the picture files of the shared peer corpora as the program loads a photo and
compares them with the reference decodes.

  tools/check-corpus.py [--shared DIR] [--tool build/tools/orvdecode] [--only TEXT]

peer-corpus/pictures: every file of LIST.tsv against ref/NAME.png, but for the files of
FAULTY_REFERENCES, whose reference a fault of the Pillow that made it spoils: those are compared
with ImageMagick's own decode (`convert`, when installed) and the fault is named. A file of
DISPUTED is compared as any other; its line names why the program's picture differs.
peer-corpus2: every picture of LIST.tsv against the size and mean RGBA its reference_gave
column names; where it names no figures but ImageMagick decoded the file, against
ImageMagick's own decode (`convert`, when installed). A CMYK or Lab picture that carries its
own ICC profile is compared with ImageMagick's conversion through that profile to sRGB (the
listed references convert such files without it).

Each file is printed as
  same       the size matches, no channel differs by more than 1 level on average
  close      the size matches (or only the resolution differs: "scaled"), no channel differs by
             more than 8 levels on average
  different  decoded, but another size or more than 8 levels on average in some channel
  refused    the program gives an error (its message is shown); "expected" when the
             references refuse the file too
  decoded    decoded where no reference figures exist to compare with (or the references
             refuse the file: "program-only")
  failed     the decoder crashed or did not finish within the time limit
followed by a summary per corpus. Without the shared folder it says so and exits 0.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
from collections import Counter

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.dirname(HERE)
SAME, CLOSE = 1.0, 8.0
TIMEOUT = 120


# Pillow's reference pictures that a fault of the Pillow version that made them spoils (each
# shown by decoding the file by hand: the faulty reading gives the reference pixel for pixel).
DELTA_TWICE = "Pillow's reference reads the two bytes of each run-length delta twice, losing the codes after it"
FAULTY_REFERENCES = {
    "bmp/g/pal4rle.bmp": "Pillow's reference drops the last pixel of every 4-bit absolute run of odd length",
    "bmp/q/pal4rletrns.bmp": DELTA_TWICE + " and drops the last pixel of every 4-bit absolute run of odd length",
    "bmp/q/pal8rletrns.bmp": DELTA_TWICE,
    "bmp/b/badrle.bmp": DELTA_TWICE,
    "p_4_planes.pcx": "Pillow's reference takes each plane of a line as wide as the picture, not the header's "
                      "bytes per line",
    "mask_1.cur": "Pillow's reference leaves out the cursor's AND mask",
    "mask_L.cur": "Pillow's reference leaves out the cursor's AND mask",
    "16_bit_binary.pgm": "Pillow's reference clips the 16-bit samples at 255 instead of scaling them by the maxval",
}
# Files where the program's picture is meant to differ from every reference.
DISPUTED = {
    "10ct_32bit_128.tiff": "floating-point samples from -3.14 to 3.14: the program spreads their range over black "
                           "to white, Pillow's reference clips them to 0..255 (nearly black), ImageMagick refuses",
    "16_bit_binary_pgm.tiff": "32-bit integer samples from 0 to 65535: the program spreads their range (the picture "
                              "of 16_bit_binary.pgm), Pillow's reference clips them at 255, ImageMagick scales them by "
                              "the whole 32-bit range (black)",
}


def find_shared():
    folder = PROJECT
    while True:
        candidate = os.path.join(folder, "shared")
        if os.path.isdir(os.path.join(candidate, "peer-corpus")):
            return candidate
        parent = os.path.dirname(folder)
        if parent == folder:
            return None
        folder = parent


def decode(tool, picture, reference=None):
    """The facts orvdecode prints, as a dict; 'failed' holds the reason when it failed."""
    args = [tool, picture] + ([reference] if reference else [])
    # PostScript references are rendered on white: the program's transparent ground is laid on
    # white paper before the comparison.
    if reference and os.path.splitext(picture)[1].lower() in (".eps", ".ps"):
        args.append("--over-white")
    try:
        run = subprocess.run(args, capture_output=True, text=True, timeout=TIMEOUT,
                             env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    except subprocess.TimeoutExpired:
        return {"failed": "did not finish within %d s" % TIMEOUT}
    if run.returncode != 0:
        return {"failed": "exit %d %s" % (run.returncode, run.stderr.strip()[-200:])}
    facts = {"warnings": []}
    for line in run.stdout.splitlines():
        key, _, rest = line.partition(" ")
        if key in ("decoded", "reference"):
            v = rest.split()
            facts[key] = (int(v[0]), int(v[1]), [float(x) for x in v[2:6]])
        elif key == "diff":
            v = rest.split()
            facts["diff"] = (float(v[0]), int(v[1]), "scaled" in v[2:])
        elif key == "refused":
            facts["refused"] = rest
        elif key == "warning":
            facts["warnings"].append(rest)
    return facts


def describe(facts):
    if "refused" in facts:
        return facts["refused"]
    w, h, m = facts["decoded"]
    text = "%dx%d mean RGBA [%s]" % (w, h, ", ".join("%.1f" % x for x in m))
    for warning in facts.get("warnings", []):
        text += "; warning: " + warning
    return text


def by_reference_picture(facts):
    if "failed" in facts:
        return "failed", facts["failed"]
    if "refused" in facts:
        return "refused", facts["refused"]
    rw, rh, _ = facts["reference"]
    text = describe(facts)
    if "diff" not in facts:
        return "different", text + "; the reference is %dx%d" % (rw, rh)
    worst, largest, scaled = facts["diff"]
    text += "; worst mean difference %.2f, largest %d" % (worst, largest)
    if scaled:
        text += "; scaled to the reference's %dx%d" % (rw, rh)
    if worst <= SAME and not scaled:
        return "same", text
    if worst <= CLOSE:
        return "close", text
    return "different", text


def against_magick(tool, convert, picture):
    """The class and text of the program's decode against ImageMagick's decode of the first
    picture of the file; None when ImageMagick cannot decode it."""
    with tempfile.TemporaryDirectory() as tmp:
        reference = os.path.join(tmp, "reference.png")
        made = subprocess.run([convert, picture + "[0]", "PNG32:" + reference], capture_output=True,
                              timeout=TIMEOUT)
        if made.returncode != 0 or not os.path.exists(reference):
            return None
        return by_reference_picture(decode(tool, picture, reference))


def check_peer_corpus(shared, tool, only):
    folder = os.path.join(shared, "peer-corpus", "pictures")
    results = []
    with open(os.path.join(folder, "LIST.tsv"), encoding="utf-8") as f:
        rows = [line.rstrip("\n").split("\t") for line in f][1:]
    for row in rows:
        name = row[0]
        if only and only not in name:
            continue
        reference = os.path.join(folder, "ref", name + ".png")
        if not os.path.exists(reference):
            results.append((name, "different", "no reference picture"))
            continue
        picture = os.path.join(folder, name)
        convert = shutil.which("convert")
        if name in FAULTY_REFERENCES and convert:
            compared = against_magick(tool, convert, picture)
            if compared:
                cls, text = compared
                results.append((name, cls, text + " (against ImageMagick's decode: " +
                                FAULTY_REFERENCES[name] + ")"))
                continue
        cls, text = by_reference_picture(decode(tool, picture, reference))
        if name in DISPUTED:
            text += " (" + DISPUTED[name] + ")"
        results.append((name, cls, text))
    return results


FIGURES = re.compile(r"(\d+)x(\d+), mean RGBA \[([-\d., ]+)\]")


def check_peer_corpus2(shared, tool, only):
    folder = os.path.join(shared, "peer-corpus2")
    results = []
    with open(os.path.join(folder, "LIST.tsv"), encoding="utf-8") as f:
        header, *rows = [line.rstrip("\n").split("\t") for line in f]
    column = {name: i for i, name in enumerate(header)}
    convert = shutil.which("convert")
    for row in rows:
        name, gave = row[column["file"]], row[column["reference_gave"]]
        if not name.startswith("pictures/") or (only and only not in name):
            continue
        path = os.path.join(folder, name)
        short = name[len("pictures/"):]
        if gave.startswith("refused"):
            facts = decode(tool, path)
            if "failed" in facts:
                results.append((short, "failed", facts["failed"]))
            elif "refused" in facts:
                results.append((short, "refused", facts["refused"] + " (expected: " + gave + ")"))
            else:
                results.append((short, "decoded", describe(facts) + " (program-only: " + gave + ")"))
            continue
        figures = FIGURES.search(gave)
        if convert and profiled(path):
            with tempfile.TemporaryDirectory() as tmp:
                srgb, reference = os.path.join(tmp, "srgb.icc"), os.path.join(tmp, "reference.png")
                made = subprocess.run([tool, "--srgb-profile", srgb], capture_output=True).returncode == 0 and \
                    subprocess.run([convert, path + "[0]", "-profile", srgb, "PNG32:" + reference],
                                   capture_output=True, timeout=TIMEOUT).returncode == 0
                if made and os.path.exists(reference):
                    cls, text = by_reference_picture(decode(tool, path, reference))
                    results.append((short, cls, text + " (against ImageMagick's conversion by the file's profile)"))
                    continue
        if not figures and "ImageMagick" in gave and convert:
            compared = against_magick(tool, convert, path)
            if compared:
                cls, text = compared
                results.append((short, cls, text + " (against ImageMagick's decode)"))
                continue
        facts = decode(tool, path)
        if "failed" in facts:
            results.append((short, "failed", facts["failed"]))
            continue
        if "refused" in facts:
            results.append((short, "refused", facts["refused"]))
            continue
        text = describe(facts)
        if not figures:
            results.append((short, "decoded", text + " (no reference figures: " + gave + ")"))
            continue
        w, h, m = facts["decoded"]
        rw, rh = int(figures.group(1)), int(figures.group(2))
        rm = [float(x) for x in figures.group(3).split(",")]
        worst = max(abs(a - b) for a, b in zip(m, rm))
        text += "; the reference %dx%d [%s], worst mean difference %.2f" % (
            rw, rh, ", ".join("%.1f" % x for x in rm), worst)
        if (w, h) != (rw, rh):
            results.append((short, "different", text))
        elif worst <= SAME:
            results.append((short, "same", text))
        elif worst <= CLOSE:
            results.append((short, "close", text))
        else:
            results.append((short, "different", text))
    return results


def profiled(path):
    """Whether ImageMagick reads the file as CMYK or Lab with an ICC profile of its own."""
    identify = shutil.which("identify")
    if not identify:
        return False
    run = subprocess.run([identify, "-format", "%[colorspace] %[profiles]", path + "[0]"], capture_output=True,
                         text=True, timeout=TIMEOUT)
    words = run.stdout.replace(",", " ").split()
    return run.returncode == 0 and bool(words) and words[0] in ("CMYK", "CIELab") and "icc" in words[1:]


def report(title, results):
    print("== %s: %d files" % (title, len(results)))
    for name, cls, text in results:
        print("%-9s %s: %s" % (cls, name, text))
    counts = Counter(cls for _, cls, _ in results)
    print("-- %s: %s" % (title, ", ".join("%s %d" % (k, counts[k]) for k in
                                          ("same", "close", "different", "refused", "decoded", "failed")
                                          if counts[k])))
    return counts


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shared", help="the shared folder holding peer-corpus and peer-corpus2")
    parser.add_argument("--tool", default=os.path.join(PROJECT, "build", "tools", "orvdecode"))
    parser.add_argument("--only", help="check only files whose name holds this text")
    args = parser.parse_args()
    shared = args.shared or find_shared()
    if not shared or not os.path.isdir(os.path.join(shared, "peer-corpus")):
        print("no shared folder with the peer corpora: nothing to check")
        return 0
    if not os.access(args.tool, os.X_OK):
        print("the decoder %s is not built (cmake --build build --target orvdecode)" % args.tool)
        return 1
    results = check_peer_corpus(shared, args.tool, args.only)
    first = report("peer-corpus", results)
    magick = sum(1 for name, cls, text in results if cls in ("same", "close") and name in FAULTY_REFERENCES and
                 "(against ImageMagick's decode:" in text)
    second = {}
    if os.path.isdir(os.path.join(shared, "peer-corpus2")):
        second = report("peer-corpus2", check_peer_corpus2(shared, args.tool, args.only))
    held = first["same"] + first["close"]
    print("== peer-corpus: %d of %d hold (%d of them against ImageMagick's decode, Pillow's reference being faulty); "
          "peer-corpus2: %d different, %d failed" % (
              held, sum(first.values()), magick, second.get("different", 0), second.get("failed", 0)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
