#!/usr/bin/env python3
"""Decodes the picture files of the shared peer corpora as the program loads a photo and
compares them with the reference decodes; with --expect, fails when a file listed there stops
holding.

  tools/check-corpus.py [--shared DIR] [--tool build/tools/orvdecode] [--only TEXT] [--jobs N]
                        [--expect tools/check-corpus-holds.txt] [--write-holds FILE]

peer-corpus/pictures: every file of LIST.tsv against ref/NAME.png, but for the files of
FAULTY_REFERENCES, whose reference a fault of the Pillow that made it spoils: those are compared
with ImageMagick's own decode (`convert`, when installed) and the fault is named. A file of
DISPUTED is compared as any other; its line names why the program's picture differs.
Every other peer-corpus* folder (peer-corpus2, ...): every picture of its LIST.tsv (columns
"file" and "reference_gave"). Where the folder holds the reference's pixels
(pictures/ref/NAME.png, NAME the picture's file name), against them; else where ImageMagick made
the reference and is installed, against
ImageMagick's own decode; a CMYK or Lab picture that carries its own ICC profile against
ImageMagick's conversion through that profile to sRGB (the listed references convert such files
without it). Where only another reader's size and mean RGBA are on record, by those figures: the
line says "by its channel means alone" and why.

Each file is printed as
  same       the size matches and no channel of any pixel differs by more than 1 level
  close      the size matches and no channel of any pixel differs by more than 12 levels; or a
             vector picture (VECTOR: EPS, PostScript, PDF, WMF and EMF) rendered at another
             resolution and scaled to the reference's ("scaled") whose mean difference of no
             channel is above 8 levels and whose channel values differ by more than 32 levels at
             no more than 4 % of them, all resampled edges; or, compared by the means alone, no
             mean differs by more than 8 levels
  different  decoded, but another size (of a raster picture, at any aspect) or more than those
             differences
  refused    the program gives an error (its message is shown); "expected" when the
             references refuse the file too
  decoded    decoded where no reference figures exist to compare with (or the references
             refuse the file: "program-only")
  failed     the decoder crashed or did not finish within the time limit
followed by a summary per corpus. A file holds when it is "same" or "close". The exit code is 1
when a file failed or, with --expect, when a file the list names does not hold; files that hold
and are not listed are named, and do not fail. Without the shared folder it says so and exits 0
(77 with --expect, for CTest's skip).
"""

import argparse
import concurrent.futures
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
from collections import Counter

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.dirname(HERE)
# The largest difference of one channel of one pixel for "same" and "close"; the means of a file
# compared by its means alone; the share of channel values of a scaled picture that may differ
# by more than 32 levels.
SAME, CLOSE, CLOSE_MEANS, SCALED_SHARE = 1, 12, 8.0, 0.04
TIMEOUT = 120
SKIPPED = 77
# Only these are compared at another size, scaled to the reference's: they are rendered at the
# program's resolution. A raster decode of another size is "different".
POSTSCRIPT = (".eps", ".ps")
VECTOR = POSTSCRIPT + (".pdf", ".wmf", ".emf")


# Pillow's reference pictures that a fault of the Pillow version that made them spoils (each
# shown by decoding the file by hand: the faulty reading gives the reference pixel for pixel).
DELTA_TWICE = "Pillow's reference reads the two bytes of each run-length delta twice, losing the codes after it"
TWELVE_BITS = ("Pillow's reference, one picture for both 12-bit files, scales neither the 12-bit samples by their "
               "range nor those of 12in16bit.tif by the 16-bit range they are stored in")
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
    "12bit.cropped.tif": TWELVE_BITS,
    "12in16bit.tif": TWELVE_BITS,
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


def is_vector(picture):
    """Whether the picture is drawn at the program's resolution rather than stored in pixels."""
    return os.path.splitext(picture)[1].lower() in VECTOR


def decode(tool, picture, reference=None):
    """The facts orvdecode prints, as a dict; 'failed' holds the reason when it failed."""
    args = [tool, picture] + ([reference] if reference else [])
    # PostScript references are rendered on white: the program's transparent ground is laid on
    # white paper before the comparison.
    if reference and os.path.splitext(picture)[1].lower() in POSTSCRIPT:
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
        elif key == "beyond":
            v = rest.split()
            facts["beyond"] = (float(v[0]), float(v[1]))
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


def by_reference_picture(facts, picture):
    if "failed" in facts:
        return "failed", facts["failed"]
    if "refused" in facts:
        return "refused", facts["refused"]
    rw, rh, _ = facts["reference"]
    text = describe(facts)
    if "diff" not in facts:
        return "different", text + "; the reference is %dx%d" % (rw, rh)
    worst, largest, scaled = facts["diff"]
    beyond32 = facts.get("beyond", (1.0, 1.0))[1]
    text += "; largest difference %d, worst mean difference %.2f" % (largest, worst)
    if scaled and not is_vector(picture):
        return "different", text + "; decoded at another size than the reference's %dx%d" % (rw, rh)
    if scaled:
        text += ", %.2f %% beyond 32 levels; scaled to the reference's %dx%d" % (100 * beyond32, rw, rh)
        return ("close" if worst <= CLOSE_MEANS and beyond32 <= SCALED_SHARE else "different"), text
    if largest <= SAME:
        return "same", text
    if largest <= CLOSE:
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
        return by_reference_picture(decode(tool, picture, reference), picture)


def parallel(rows, check, jobs):
    """check(row) for every row, in the rows' order, on up to jobs decoders at once."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        return list(pool.map(check, rows))


def check_peer_corpus(shared, tool, only, jobs):
    folder = os.path.join(shared, "peer-corpus", "pictures")
    with open(os.path.join(folder, "LIST.tsv"), encoding="utf-8") as f:
        rows = [line.rstrip("\n").split("\t") for line in f][1:]
    convert = shutil.which("convert")

    def check(row):
        name = row[0]
        reference = os.path.join(folder, "ref", name + ".png")
        if not os.path.exists(reference):
            return name, "different", "no reference picture"
        picture = os.path.join(folder, name)
        if name in FAULTY_REFERENCES and convert:
            compared = against_magick(tool, convert, picture)
            if compared:
                cls, text = compared
                return name, cls, text + " (against ImageMagick's decode: " + FAULTY_REFERENCES[name] + ")"
        cls, text = by_reference_picture(decode(tool, picture, reference), picture)
        if name in DISPUTED:
            text += " (" + DISPUTED[name] + ")"
        return name, cls, text

    return parallel([r for r in rows if not only or only in r[0]], check, jobs)


FIGURES = re.compile(r"(\d+)x(\d+), mean RGBA \[([-\d., ]+)\]")


def check_listed_corpus(folder, tool, only, jobs):
    """A corpus whose LIST.tsv gives each file with what the other readers gave."""
    with open(os.path.join(folder, "LIST.tsv"), encoding="utf-8") as f:
        header, *rows = [line.rstrip("\n").split("\t") for line in f]
    column = {name: i for i, name in enumerate(header)}
    if "file" not in column or "reference_gave" not in column:
        return None
    convert = shutil.which("convert")

    def check(row):
        name, gave = row[column["file"]], row[column["reference_gave"]]
        path = os.path.join(folder, name)
        short = name[len("pictures/"):]
        if gave.startswith("refused"):
            facts = decode(tool, path)
            if "failed" in facts:
                return short, "failed", facts["failed"]
            if "refused" in facts:
                return short, "refused", facts["refused"] + " (expected: " + gave + ")"
            return short, "decoded", describe(facts) + " (program-only: " + gave + ")"
        reference = os.path.join(folder, "pictures", "ref", os.path.basename(name) + ".png")
        if os.path.isfile(reference):
            cls, text = by_reference_picture(decode(tool, path, reference), path)
            return short, cls, text + " (against pictures/ref/, by " + gave.split(":")[0] + ")"
        if convert and profiled(path):
            with tempfile.TemporaryDirectory() as tmp:
                srgb, reference = os.path.join(tmp, "srgb.icc"), os.path.join(tmp, "reference.png")
                made = subprocess.run([tool, "--srgb-profile", srgb], capture_output=True).returncode == 0 and \
                    subprocess.run([convert, path + "[0]", "-profile", srgb, "PNG32:" + reference],
                                   capture_output=True, timeout=TIMEOUT).returncode == 0
                if made and os.path.exists(reference):
                    cls, text = by_reference_picture(decode(tool, path, reference), path)
                    return short, cls, text + " (against ImageMagick's conversion by the file's profile)"
        if "ImageMagick" in gave and convert:
            compared = against_magick(tool, convert, path)
            if compared:
                cls, text = compared
                return short, cls, text + " (against ImageMagick's decode)"
        facts = decode(tool, path)
        if "failed" in facts:
            return short, "failed", facts["failed"]
        if "refused" in facts:
            return short, "refused", facts["refused"]
        text = describe(facts)
        figures = FIGURES.search(gave)
        if not figures:
            return short, "decoded", text + " (no reference figures: " + gave + ")"
        w, h, m = facts["decoded"]
        rw, rh = int(figures.group(1)), int(figures.group(2))
        rm = [float(x) for x in figures.group(3).split(",")]
        worst = max(abs(a - b) for a, b in zip(m, rm))
        reader = gave.split(":")[0]
        text += ("; by its channel means alone (%s's decode is not at hand, only its size and means): "
                 "the reference %dx%d [%s], worst mean difference %.2f") % (
            reader, rw, rh, ", ".join("%.1f" % x for x in rm), worst)
        if (w, h) != (rw, rh) or worst > CLOSE_MEANS:
            return short, "different", text
        return short, "close", text

    return parallel([r for r in rows if r[column["file"]].startswith("pictures/") and
                     (not only or only in r[column["file"]])], check, jobs)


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


def holds(cls):
    return cls in ("same", "close")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shared", help="the shared folder holding peer-corpus and peer-corpus2")
    parser.add_argument("--tool", default=os.path.join(PROJECT, "build", "tools", "orvdecode"))
    parser.add_argument("--only", help="check only files whose name holds this text")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1),
                        help="decoders run at once (default: up to 4)")
    parser.add_argument("--expect", help="a file naming, one a line, the files that must hold")
    parser.add_argument("--write-holds", help="write the names of the files that hold into this file")
    args = parser.parse_args()
    shared = args.shared or find_shared()
    if not shared or not os.path.isdir(os.path.join(shared, "peer-corpus")):
        print("no shared folder with the peer corpora (%s): nothing to check, skipped" % (shared or "none found"))
        return SKIPPED if args.expect else 0
    if not os.access(args.tool, os.X_OK):
        print("the decoder %s is not built (cmake --build build --target orvdecode)" % args.tool)
        return 1
    if not shutil.which("convert"):
        print("ImageMagick's convert is not installed: the files compared with its decode are not compared")
    results = {}
    first = check_peer_corpus(shared, args.tool, args.only, args.jobs)
    counts = report("peer-corpus", first)
    results["peer-corpus"] = first
    for folder in sorted(glob.glob(os.path.join(shared, "peer-corpus?*"))):
        title = os.path.basename(folder)
        if not os.path.isfile(os.path.join(folder, "LIST.tsv")):
            continue
        listed = check_listed_corpus(folder, args.tool, args.only, args.jobs)
        if listed is None:
            print("== %s: its LIST.tsv has no columns file and reference_gave: not checked" % title)
            continue
        results[title] = listed
        counts.update(report(title, listed))
    held = {"%s/%s" % (title, name) for title, rows in results.items() for name, cls, _ in rows if holds(cls)}
    total = sum(len(rows) for rows in results.values())
    print("== %d of %d files hold" % (len(held), total))
    failed = counts["failed"] > 0
    if args.write_holds:
        with open(args.write_holds, "w", encoding="utf-8") as f:
            f.write("# The files of the peer corpora that hold (tools/check-corpus.md), one a line; written by\n"
                    "# tools/check-corpus.py --write-holds, read by its --expect (the test tools.PeerCorpus).\n")
            f.write("".join(name + "\n" for name in sorted(held)))
    if not args.expect:
        return 1 if failed else 0
    with open(args.expect, encoding="utf-8") as f:
        expected = {line.strip() for line in f if line.strip() and not line.startswith("#")}
    checked = {"%s/%s" % (title, name): cls for title, rows in results.items() for name, cls, _ in rows}
    lost = sorted(name for name in expected if name in checked and not holds(checked[name]))
    gone = sorted(name for name in expected if name not in checked and (not args.only or args.only in name))
    new = sorted(held - expected)
    for name in new:
        print("holds now, not listed in %s: %s" % (os.path.basename(args.expect), name))
    for name in gone:
        print("listed but not in the corpus: %s" % name)
    for name in lost:
        print("STOPPED HOLDING (%s): %s" % (checked[name], name))
    print("== %d listed files hold, %d stopped holding, %d hold and are not listed, %d failed" % (
        len(expected & held), len(lost), len(new), counts["failed"]))
    return 1 if lost or failed else 0


if __name__ == "__main__":
    sys.exit(main())
