#!/usr/bin/env python3
"""Measure cjkconv's encoding detector on slices of a folder of texts.

For each text and each length (30, 60, 120, 300, 1000 bytes) it cuts 100
slices at random places, each starting and ending at a character boundary
of the encoded text and at most that many bytes long, and holding at least
one character that is not ASCII; it asks the detector about each slice as a
whole text and counts the answers that are right, "unknown" and wrong.

An HZ slice is the HZ form of a stretch of characters (every open section
closed at its end), as a short HZ text would be: a slice cut out of the
middle of a GB section would be no HZ text at all.

Which texts: the folder's manifest.tsv when it has one (legacy file,
encoding, UTF-8 file, tab-separated; '#' starts a comment), otherwise every
file named NAME.ENCODING.txt (ENCODING one of gb2312, hz, big5, uhc,
utf-8).  Legacy files are read with Python's codecs (gb2312, hz, cp950,
cp949).  Every UTF-8 file is measured too, where any legacy answer is wrong.

    python3 tools/measure_detect.py BUILD/bin/cjk_detect FOLDER [--slices 100] [--seed 1]

cjk_detect is built with the tests (build/default/bin/cjk_detect).
"""

import argparse
import os
import random
import subprocess
import sys

LENGTHS = [30, 60, 120, 300, 1000]
CODECS = {"gb2312": "gb2312", "hz": "hz", "big5": "cp950", "uhc": "cp949", "utf-8": "utf-8"}


def find_texts(folder):
    """(path, encoding) of each text to measure, each file once."""
    manifest = os.path.join(folder, "manifest.tsv")
    texts = []
    if os.path.exists(manifest):
        with open(manifest, encoding="utf-8") as f:
            for line in f:
                line = line.rstrip("\n")
                if not line or line.startswith("#"):
                    continue
                legacy, encoding, utf8 = line.split("\t")
                texts.append((os.path.join(folder, legacy), encoding))
                texts.append((os.path.join(folder, utf8), "utf-8"))
    else:
        for name in sorted(os.listdir(folder)):
            parts = name.split(".")
            if len(parts) >= 3 and parts[-1] == "txt" and parts[-2] in CODECS:
                texts.append((os.path.join(folder, name), parts[-2]))
    seen, unique = set(), []
    for path, encoding in texts:
        if path not in seen:
            seen.add(path)
            unique.append((path, encoding))
    return unique


class Slicer:
    """Slices of one text, at character boundaries of its encoded form."""

    def __init__(self, path, encoding):
        self.codec = CODECS[encoding]
        with open(path, "rb") as f:
            self.text = f.read().decode(self.codec)
        self.stateful = encoding == "hz"
        if not self.stateful:
            # Each character's bytes: these codecs encode character by character.
            self.offsets = [0]
            for ch in self.text:
                self.offsets.append(self.offsets[-1] + len(ch.encode(self.codec)))
            self.data = self.text.encode(self.codec)

    def size(self):
        return self.offsets[-1] if not self.stateful else len(self.text.encode(self.codec))

    def slice(self, rng, length):
        """A slice of at most `length` bytes that ends as close to it as a
        character boundary allows, or None if this draw cannot make one."""
        start = rng.randrange(len(self.text))
        if self.stateful:
            low, high = start, min(len(self.text), start + length)
            while low < high:  # the longest stretch whose HZ form fits
                mid = (low + high + 1) // 2
                if len(self.text[start:mid].encode(self.codec)) <= length:
                    low = mid
                else:
                    high = mid - 1
            if low == len(self.text) and len(self.text[start:low].encode(self.codec)) < length - 8:
                return None
            stretch = self.text[start:low]
            data = stretch.encode(self.codec)
        else:
            first = self.offsets[start]
            end = start
            while end < len(self.text) and self.offsets[end + 1] - first <= length:
                end += 1
            if self.offsets[end] - first < length - 1:
                return None  # ran into the end of the text
            stretch = self.text[start:end]
            data = self.data[first:self.offsets[end]]
        if all(ord(ch) < 0x80 for ch in stretch):
            return None
        return data


def classify(answer, encoding):
    if answer == encoding:
        return "right"
    if answer.startswith("unknown"):
        return "unknown"
    return "wrong"


def measure(detector, folder, count, seed):
    rows = []
    for path, encoding in find_texts(folder):
        slicer = Slicer(path, encoding)
        cells, wrong_answers = [], {}
        for length in LENGTHS:
            rng = random.Random(f"{seed}:{os.path.basename(path)}:{length}")
            slices, tries = [], 0
            while len(slices) < count and tries < count * 200:
                tries += 1
                piece = slicer.slice(rng, length)
                if piece is not None:
                    slices.append(piece)
            if len(slices) < count:
                cells.append(None)
                continue
            records = b"".join(b"%d\n" % len(s) + s for s in slices)
            out = subprocess.run([detector, "--slices"], input=records, capture_output=True, check=True)
            answers = out.stdout.decode("ascii").splitlines()
            assert len(answers) == len(slices)
            tally = {"right": 0, "unknown": 0, "wrong": 0}
            for answer in answers:
                kind = classify(answer, encoding)
                tally[kind] += 1
                if kind == "wrong":
                    wrong_answers[answer] = wrong_answers.get(answer, 0) + 1
            cells.append(tally)
        rows.append((os.path.basename(path), encoding, cells, wrong_answers))
    return rows


def print_table(rows, count):
    print("right % / unknown % / wrong %, " f"{count} slices per text and length")
    print()
    print("| text | encoding | " + " | ".join(f"{n} bytes" for n in LENGTHS) + " |")
    print("|---|---|" + "---:|" * len(LENGTHS))
    for name, encoding, cells, _ in rows:
        shown = []
        for tally in cells:
            if tally is None:
                shown.append("-")
            else:
                shown.append(" / ".join(f"{100 * tally[k] / count:g}" for k in ("right", "unknown", "wrong")))
        print(f"| {name} | {encoding} | " + " | ".join(shown) + " |")
    wrong = [(name, w) for name, _, _, w in rows if w]
    if wrong:
        print()
        for name, answers in wrong:
            print(f"wrong answers on {name}: " + ", ".join(f"{a} x{n}" for a, n in sorted(answers.items())))
    print()
    print("'-': the text is too short for 100 slices of that length.")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("detector", help="the cjk_detect program")
    parser.add_argument("folder", help="folder of texts")
    parser.add_argument("--slices", type=int, default=100, help="slices per text and length")
    parser.add_argument("--seed", default="1", help="seed of the random cuts")
    args = parser.parse_args()
    rows = measure(args.detector, args.folder, args.slices, args.seed)
    if not rows:
        print(f"measure_detect.py: no texts found in {args.folder}", file=sys.stderr)
        return 1
    print_table(rows, args.slices)
    return 0


if __name__ == "__main__":
    sys.exit(main())
