#!/usr/bin/env python3
"""Measure cjkconv's encoding detector on slices of texts in its five
encodings and in the encodings that most often look like them.

For each text, encoding and length (30, 60, 120, 300, 1000 bytes) it cuts
100 slices at random places, each starting and ending at a character
boundary of the encoded text, at most that many bytes long and holding at
least one character that is not ASCII, and asks the detector about each
slice as a whole text.  A slice "in another encoding" is one that none of
the five reads as the same characters (an EUC-JP slice of hiragana alone is
GB 2312 text as well, and is left out).

An answer that names an encoding is right when that encoding decodes the
slice to exactly its characters, and wrong otherwise; "unknown" is neither.
For a slice in another encoding, the detector is right when it answers
"unknown (looks like X)" with an X that decodes the slice to its
characters; any other "unknown" is unknown, and naming one of the five is
wrong.  uchardet (libuchardet) and chardet are asked too where installed,
and judged by the same rule.

Held out: every text is cut into blocks of lines of about 16,000
characters, and the blocks are taken in turn for tuning and for measuring.
`--part held-out` (the default) slices only the second kind, `--part tune`
only the first: look at the tuning blocks while choosing numbers, and
quote the held-out ones.

Which texts:
  --ours FOLDER    texts in the five: the folder's manifest.tsv when it has
                   one (legacy file, encoding, UTF-8 file, tab-separated;
                   '#' starts a comment), otherwise every file named
                   NAME.ENCODING.txt (ENCODING one of gb2312, hz, big5, uhc,
                   utf-8).  The benchmark corpus (../shared/corpus) is such
                   a folder.
  --catalogs DIR   the translations of this machine's programs (gettext
                   catalogs under DIR, /usr/share/locale by default), each
                   language's messages one per line, made into each of the
                   encodings LANGUAGES lists for it with Python's codecs:
                   Japanese into EUC-JP, Shift_JIS..., Russian into
                   windows-1251, KOI8-R..., Chinese and Korean into ours and
                   into GBK, GB 18030 and Johab.  A line that an encoding
                   cannot hold is left out of that encoding's text.

    python3 tools/measure_detect.py build/default/bin/cjk_detect \\
        --ours ../shared/corpus --catalogs [--slices 100] [--seed 1]

cjk_detect is built with the tests (build/default/bin/cjk_detect).
"""

import argparse
import ctypes
import ctypes.util
import gettext
import glob
import os
import random
import subprocess
import sys

LENGTHS = [30, 60, 120, 300, 1000]
BLOCK = 16000
OURS = {"gb2312": "gb2312", "hz": "hz", "big5": "cp950", "uhc": "cp949", "utf-8": "utf-8"}
# The Python codec of each name an answer may give: ours, the families that
# "unknown (looks like X)" names, and the peers' names (looked up as Python
# spells them, with these exceptions).
NAMES = dict(OURS, **{
    "euc-jp": "euc_jp", "shift_jis": "shift_jis", "iso-2022-jp": "iso2022_jp", "johab": "johab",
    "gbk": "gbk", "gb18030": "gb18030", "windows-1251": "cp1251", "koi8-r": "koi8_r",
    "iso-8859-7": "iso8859_7", "windows-1252": "cp1252", "iso-2022-kr": "iso2022_kr",
    "utf-16le": "utf_16_le", "utf-16be": "utf_16_be", "windows-874": "cp874",
    "tis-620": "cp874", "windows-1255": "cp1255", "windows-1256": "cp1256",
    "ascii": "utf-8", "euc-tw": None, "x-euc-tw": None, "iso-2022-cn": None,
})

# What each language of the catalogs is made into: encodings of ours first
# (a line they cannot hold is left out, as in the corpus), then others.
LANGUAGES = {
    "zh_CN": ["gb2312", "hz", "utf-8", "gbk", "gb18030", "utf_16_le"],
    "zh_TW": ["big5", "utf-8", "gbk", "utf_16_be"],
    "ko": ["uhc", "utf-8", "johab", "gb18030", "iso2022_kr", "utf_16_le"],
    "ja": ["euc_jp", "shift_jis", "iso2022_jp", "utf_16_le", "utf_16_be"],
    "ru": ["cp1251", "koi8_r", "iso8859_5", "cp866"],
    "uk": ["cp1251", "koi8_u"],
    "bg": ["cp1251"],
    "el": ["cp1253", "iso8859_7"],
    "de": ["cp1252"], "fr": ["cp1252"], "es": ["iso8859_15"], "pt": ["cp1252"],
    "pl": ["cp1250"], "cs": ["iso8859_2"], "tr": ["cp1254"], "vi": ["cp1258"],
    "he": ["cp1255"], "ar": ["cp1256"], "th": ["cp874"],
}
STATEFUL = {"hz", "iso2022_jp", "iso2022_kr"}


def codec_of(encoding):
    return OURS.get(encoding, encoding)


class Text:
    def __init__(self, name, encoding, characters):
        self.name, self.encoding, self.characters = name, encoding, characters


def read_ours(folder):
    """Texts of a folder of ours: (file name, encoding, characters)."""
    manifest = os.path.join(folder, "manifest.tsv")
    files = []
    if os.path.exists(manifest):
        with open(manifest, encoding="utf-8") as f:
            for line in f:
                line = line.rstrip("\n")
                if line and not line.startswith("#"):
                    legacy, encoding, utf8 = line.split("\t")
                    files += [(legacy, encoding), (utf8, "utf-8")]
    else:
        for name in sorted(os.listdir(folder)):
            parts = name.split(".")
            if len(parts) >= 3 and parts[-1] == "txt" and parts[-2] in OURS:
                files.append((name, parts[-2]))
    texts, seen = [], set()
    for name, encoding in files:
        if name not in seen:
            seen.add(name)
            with open(os.path.join(folder, name), "rb") as f:
                texts.append(Text(name, encoding, f.read().decode(codec_of(encoding))))
    return texts


def catalog_text(folder, language):
    """A language's translated messages, one line each, in a fixed order."""
    lines, seen = [], set()
    for path in sorted(glob.glob(os.path.join(folder, language, "LC_MESSAGES", "*.mo"))):
        try:
            with open(path, "rb") as f:
                catalog = gettext.GNUTranslations(f)._catalog
        except (OSError, UnicodeDecodeError, LookupError):
            continue
        for key in sorted(catalog, key=str):
            value = catalog[key]
            if key == "" or not isinstance(value, str):
                continue
            for line in value.split("\n"):
                line = line.strip()
                if line and line not in seen:
                    seen.add(line)
                    lines.append(line)
    return "\n".join(lines) + "\n" if lines else ""


def read_catalogs(folder):
    texts = []
    for language, encodings in LANGUAGES.items():
        characters = catalog_text(folder, language)
        if characters:
            texts += [Text(f"{language} messages", encoding, characters) for encoding in encodings]
    return texts


def part_of(characters, part):
    """The lines of every other block: the first, third... for tuning, the
    second, fourth... held out."""
    wanted = 0 if part == "tune" else 1
    kept, block, size = [], 0, 0
    for line in characters.splitlines(keepends=True):
        if block % 2 == wanted:
            kept.append(line)
        size += len(line)
        if size >= BLOCK:
            block, size = block + 1, 0
    return "".join(kept)


def encodable_lines(characters, codec):
    """The lines that `codec` encodes and decodes back to themselves."""
    kept = []
    for line in characters.splitlines(keepends=True):
        try:
            if line.encode(codec).decode(codec) != line:
                continue
        except UnicodeError:
            continue
        kept.append(line)
    return "".join(kept)


# GB 2312's A1A4 and A1AA are read as U+30FB and U+2015 by Python's gb2312
# (and by cjkconv), as U+00B7 and U+2014 by gbk and gb18030: the same
# bytes, the same text.
SAME_CHARACTER = str.maketrans({"\u30FB": "\u00B7", "\u2015": "\u2014"})


def reads_the_same(data, codec, characters):
    if codec is None:
        return False
    try:
        decoded = data.decode(codec)
    except (UnicodeDecodeError, LookupError):
        return False
    return decoded.translate(SAME_CHARACTER) == characters.translate(SAME_CHARACTER)


class Slicer:
    """Slices of one text, at character boundaries of its encoded form."""

    def __init__(self, characters, encoding):
        self.codec = codec_of(encoding)
        self.text = characters
        self.stateful = self.codec in STATEFUL
        if not self.stateful:
            # Each character's bytes: these codecs encode character by character.
            self.offsets = [0]
            for ch in self.text:
                self.offsets.append(self.offsets[-1] + len(ch.encode(self.codec)))
            self.data = self.text.encode(self.codec)

    def slice(self, rng, length):
        """(bytes, characters) of a slice of at most `length` bytes that ends
        as close to it as a character boundary allows, or None if this draw
        cannot make one.  A slice of a stateful encoding is the encoded form
        of a stretch of characters, as a short text of it would be."""
        start = rng.randrange(len(self.text))
        if self.stateful:
            low, high = start, min(len(self.text), start + length)
            while low < high:  # the longest stretch whose encoded form fits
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
            if self.offsets[end] - first < length - 3:
                return None  # ran into the end of the text
            stretch = self.text[start:end]
            data = self.data[first:self.offsets[end]]
        if all(ord(ch) < 0x80 for ch in stretch):
            return None
        return data, stretch


def in_none_of_ours(data, characters):
    return not any(reads_the_same(data, codec, characters) for codec in OURS.values())


class Ours:
    name = "cjkconv"

    def __init__(self, program):
        self.program = program

    def answers(self, slices):
        records = b"".join(b"%d\n" % len(s) + s for s in slices)
        out = subprocess.run([self.program, "--slices"], input=records, capture_output=True, check=True)
        answers = out.stdout.decode("ascii").splitlines()
        assert len(answers) == len(slices)
        return answers

    @staticmethod
    def judge(answer, data, characters, foreign):
        if answer.startswith("unknown"):
            hint = answer.partition("(looks like ")[2].rstrip(")")
            if foreign and hint and reads_the_same(data, NAMES.get(hint), characters):
                return "right"
            return "unknown"
        return "right" if reads_the_same(data, NAMES[answer], characters) else "wrong"


def peer_codec(name):
    name = name.lower()
    if name in NAMES:
        return NAMES[name]
    try:
        import codecs
        return codecs.lookup(name).name
    except LookupError:
        return None


def judge_peer(answer, data, characters, _foreign):
    if not answer:
        return "unknown"
    return "right" if reads_the_same(data, peer_codec(answer), characters) else "wrong"


class Uchardet:
    name = "uchardet"

    def __init__(self):
        path = ctypes.util.find_library("uchardet")
        if path is None:
            raise OSError("libuchardet is not installed")
        lib = ctypes.CDLL(path)
        lib.uchardet_new.restype = ctypes.c_void_p
        lib.uchardet_handle_data.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
        lib.uchardet_data_end.argtypes = [ctypes.c_void_p]
        lib.uchardet_reset.argtypes = [ctypes.c_void_p]
        lib.uchardet_get_charset.argtypes = [ctypes.c_void_p]
        lib.uchardet_get_charset.restype = ctypes.c_char_p
        self.lib, self.handle = lib, lib.uchardet_new()

    def answers(self, slices):
        out = []
        for data in slices:
            self.lib.uchardet_reset(self.handle)
            self.lib.uchardet_handle_data(self.handle, data, len(data))
            self.lib.uchardet_data_end(self.handle)
            out.append(self.lib.uchardet_get_charset(self.handle).decode("ascii"))
        return out

    judge = staticmethod(judge_peer)


class Chardet:
    name = "chardet"

    def __init__(self):
        import chardet  # noqa: F401 (raises ImportError when it is not installed)
        self.detect = chardet.detect

    def answers(self, slices):
        return [self.detect(data)["encoding"] for data in slices]

    judge = staticmethod(judge_peer)


def make_slices(text, part, length, count, seed):
    """`count` slices of `length` bytes of one text, or None when it is too
    short for them."""
    characters = part_of(text.characters, part)
    codec = codec_of(text.encoding)
    characters = encodable_lines(characters, codec)
    if not characters:
        return None
    slicer = Slicer(characters, text.encoding)
    foreign = text.encoding not in OURS
    rng = random.Random(f"{seed}:{text.name}:{text.encoding}:{length}:{part}")
    slices, tries = [], 0
    while len(slices) < count and tries < count * 200:
        tries += 1
        piece = slicer.slice(rng, length)
        if piece is not None and (not foreign or in_none_of_ours(*piece)):
            slices.append(piece)
    return slices if len(slices) == count else None


def measure(detectors, texts, count, seed, part, show=0):
    rows = []
    for text in texts:
        foreign = text.encoding not in OURS
        cells = {d.name: [] for d in detectors}
        wrong = {}
        for length in LENGTHS:
            slices = make_slices(text, part, length, count, seed)
            for detector in detectors:
                if slices is None:
                    cells[detector.name].append(None)
                    continue
                tally = {"right": 0, "unknown": 0, "wrong": 0}
                answers = detector.answers([data for data, _ in slices])
                for answer, (data, characters) in zip(answers, slices):
                    verdict = detector.judge(answer, data, characters, foreign)
                    tally[verdict] += 1
                    if verdict == "wrong" and isinstance(detector, Ours):
                        wrong[answer] = wrong.get(answer, 0) + 1
                    if verdict != "right" and isinstance(detector, Ours) and show and \
                            tally[verdict] <= show:
                        print(f"{text.name} as {text.encoding}, {length} bytes: {answer}: "
                              f"{characters!r}", file=sys.stderr)
                cells[detector.name].append(tally)
        rows.append((text, foreign, cells, wrong))
        print(f"measured {text.name} as {text.encoding}", file=sys.stderr)
    return rows


def print_table(rows, detectors, count, part):
    print(f"right % / unknown % / wrong %, {count} slices per text, encoding and length, "
          f"{part} blocks")
    for detector in detectors:
        print()
        print(f"{detector.name}:")
        print()
        print("| text | encoding | " + " | ".join(f"{n} bytes" for n in LENGTHS) + " |")
        print("|---|---|" + "---:|" * len(LENGTHS))
        for text, foreign, cells, _ in rows:
            shown = []
            for tally in cells[detector.name]:
                if tally is None:
                    shown.append("-")
                else:
                    shown.append(" / ".join(f"{100 * tally[k] / count:g}" for k in ("right", "unknown", "wrong")))
            label = text.encoding + (" (other)" if foreign else "")
            print(f"| {text.name} | {label} | " + " | ".join(shown) + " |")
    wrong = [(text, w) for text, _, _, w in rows if w]
    if wrong:
        print()
        for text, answers in wrong:
            print(f"cjkconv's wrong answers on {text.name} as {text.encoding}: "
                  + ", ".join(f"{a} x{n}" for a, n in sorted(answers.items())))
    print()
    print("'-': the text is too short for that many slices of that length.  For a text in an")
    print("other encoding, right is cjkconv's 'unknown (looks like X)' with an X that reads it")
    print("(or a peer naming such an encoding), wrong is naming an encoding that does not.")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("detector", help="the cjk_detect program")
    parser.add_argument("--ours", action="append", default=[], metavar="FOLDER",
                        help="a folder of texts in the five encodings (repeatable)")
    parser.add_argument("--catalogs", nargs="?", const="/usr/share/locale", metavar="DIR",
                        help="gettext catalogs to make texts of (default /usr/share/locale)")
    parser.add_argument("--part", choices=["held-out", "tune"], default="held-out",
                        help="which blocks of each text to slice")
    parser.add_argument("--only", help="measure only encodings in this comma-separated list")
    parser.add_argument("--show", type=int, default=0, metavar="N",
                        help="print up to N slices of each cell that cjkconv does not get right")
    parser.add_argument("--no-peers", action="store_true", help="leave out uchardet and chardet")
    parser.add_argument("--slices", type=int, default=100, help="slices per text, encoding and length")
    parser.add_argument("--seed", default="1", help="seed of the random cuts")
    args = parser.parse_args()
    texts = []
    for folder in args.ours:
        texts += read_ours(folder)
    if args.catalogs:
        texts += read_catalogs(args.catalogs)
    if args.only:
        wanted = set(args.only.split(","))
        texts = [t for t in texts if t.encoding in wanted]
    if not texts:
        print("measure_detect.py: no texts (give --ours FOLDER or --catalogs)", file=sys.stderr)
        return 1
    detectors = [Ours(args.detector)]
    if not args.no_peers:
        for peer in (Uchardet, Chardet):
            try:
                detectors.append(peer())
            except (OSError, ImportError) as error:
                print(f"measure_detect.py: {peer.name} left out: {error}", file=sys.stderr)
    rows = measure(detectors, texts, args.slices, args.seed, args.part, args.show)
    print_table(rows, detectors, args.slices, args.part)
    return 0


if __name__ == "__main__":
    sys.exit(main())
