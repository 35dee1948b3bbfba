#!/usr/bin/env python3
"""The corpus check judges decodes of another size: a raster picture decoded at half its size
does not hold, a vector picture rendered larger and scaled to its reference does.

  check_corpus_test.py ORVDECODE

A stand-in decoder hands the real orvdecode, in place of each picture, the picture a decoder
would give at another size (pictures made here, in a temporary shared folder), so that the
comparison runs as in the real check.
"""

import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(os.path.dirname(os.path.dirname(HERE)), "tools", "check-corpus.py")
ORVDECODE = None


def write_png(path, width, height, pixel):
    """An 8-bit RGBA PNG whose pixel (x, y) is pixel(x, y)."""
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def ramp(size):
    """A smooth picture of size x size, the same at every size: scaled, it stays close."""
    return lambda x, y: (x * 255 // (size - 1), y * 255 // (size - 1), 128, 255)


STAND_IN = """#!%s
import os, sys
decoded = {%s}
args = sys.argv[1:]
args[0] = decoded.get(os.path.basename(args[0]), args[0])
os.execv(%r, [%r] + args)
"""


class SizesAreJudged(unittest.TestCase):
    def test_only_vector_pictures_may_be_decoded_at_another_size(self):
        # name in the corpus, the size the stand-in decodes it at, the class the check must give
        cases = [
            ("peer-corpus", "exact.png", 16, "same"),
            ("peer-corpus", "half.png", 8, "different"),
            ("peer-corpus", "half.tif", 8, "different"),
            ("peer-corpus", "drawing.eps", 32, "close"),
            ("peer-corpus9", "listed-half.png", 8, "different"),
        ]
        with tempfile.TemporaryDirectory() as tmp:
            shared = os.path.join(tmp, "shared")
            first = os.path.join(shared, "peer-corpus", "pictures")
            listed = os.path.join(shared, "peer-corpus9")
            for folder in (os.path.join(first, "ref"), os.path.join(listed, "pictures", "ref"),
                           os.path.join(tmp, "decodes")):
                os.makedirs(folder)
            decoded = {}
            for corpus, name, size, _ in cases:
                if corpus == "peer-corpus":
                    picture, reference = os.path.join(first, name), os.path.join(first, "ref", name + ".png")
                else:
                    picture = os.path.join(listed, "pictures", name)
                    reference = os.path.join(listed, "pictures", "ref", name + ".png")
                write_png(picture, 16, 16, ramp(16))
                write_png(reference, 16, 16, ramp(16))
                decode = os.path.join(tmp, "decodes", name + ".png")
                write_png(decode, size, size, ramp(size))
                decoded[name] = decode
            with open(os.path.join(first, "LIST.tsv"), "w") as f:
                f.write("file\tclass\n" + "".join(n + "\tsame\n" for c, n, _, _ in cases if c == "peer-corpus"))
            with open(os.path.join(listed, "LIST.tsv"), "w") as f:
                f.write("file\treference_gave\n" + "".join(
                    "pictures/%s\ta reader: 16x16, mean RGBA [127.5, 127.5, 128.0, 255.0]\n" % n
                    for c, n, _, _ in cases if c != "peer-corpus"))
            tool = os.path.join(tmp, "stand-in")
            with open(tool, "w") as f:
                f.write(STAND_IN % (sys.executable, ", ".join("%r: %r" % kv for kv in decoded.items()),
                                    ORVDECODE, ORVDECODE))
            os.chmod(tool, 0o755)
            expect = os.path.join(tmp, "holds.txt")
            with open(expect, "w") as f:
                f.write("".join("%s/%s\n" % (c, n) for c, n, _, _ in cases))
            run = subprocess.run([sys.executable, CHECK, "--shared", shared, "--tool", tool, "--jobs", "2",
                                  "--expect", expect], capture_output=True, text=True, timeout=300)
            lines = run.stdout.splitlines()
            for _, name, size, want in cases:
                with self.subTest(name=name, size=size):
                    line = next((l for l in lines if (" %s: " % name) in l), "")
                    self.assertEqual(line.split(" ")[0], want, line or run.stdout + run.stderr)
            self.assertEqual(run.returncode, 1, run.stdout)
            stopped = sorted(l.split(": ")[-1] for l in lines if l.startswith("STOPPED HOLDING"))
            self.assertEqual(stopped, ["peer-corpus/half.png", "peer-corpus/half.tif", "peer-corpus9/listed-half.png"])


if __name__ == "__main__":
    ORVDECODE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
