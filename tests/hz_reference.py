#!/usr/bin/env python3
"""Writes what Python's `hz` codec makes of texts that the core's HZ writer
is tested on: generated texts around '~', '{', '}' and line ends, and the
UTF-8 texts of a corpus folder (its manifest's `hz` lines) if one is given
and present.  One record a line: NAME, the UTF-8 text and its HZ, the last
two in hexadecimal, separated by tabs.

The codec is fed one character at a time: given a whole text at once,
CPython's `hz` encoder (3.11 here) loses the second '~' of a doubled tilde
that falls on the end of its output buffer ("文~~" written "~{ND~}~~~"), a
fault of its buffer handling, not of the HZ form.

    hz_reference.py OUTPUT [CORPUS_FOLDER]
"""
import codecs
import os
import random
import sys

# Characters that matter to HZ writing: its escape bytes, line ends, ASCII,
# and GB 2312 characters of several rows (one whose 7-bit bytes are '~'
# and '{' or '}' among them: U+FF5E is A1AB, "!+"; U+3013 A1FE, "!~").
PIECES = ["~", "{", "}", "~{", "~}", "~~", "~\n", "\n", "\r", "\r\n", "a", " ", "x~y",
          "\u4E2D", "\u6587", "\u554A", "\uFF5E", "\u3013", "\u9F44", "\u30FB", "\u2015",
          "\u3000", "\uFF01", "{\u4E2D}", "\u4E2D~\u6587", "\u4E2D\n\u6587"]


def generated(count, seed):
    rng = random.Random(seed)
    for i in range(count):
        length = rng.choice([1, 2, 3, 5, 8, 13, 40])
        yield f"generated-{i}", "".join(rng.choice(PIECES) for _ in range(length))


def corpus_texts(folder):
    manifest = os.path.join(folder, "manifest.tsv")
    if not os.path.exists(manifest):
        return
    with open(manifest, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            legacy, codec, utf8_file = line.rstrip("\n").split("\t")
            if codec == "hz":
                with open(os.path.join(folder, utf8_file), encoding="utf-8") as t:
                    yield "corpus-" + utf8_file, t.read()


def python_hz(text):
    encoder = codecs.getincrementalencoder("hz")()
    return b"".join([encoder.encode(c) for c in text]) + encoder.encode("", final=True)


def main():
    output = sys.argv[1]
    records = list(generated(400, 20))
    if len(sys.argv) > 2 and os.path.isdir(sys.argv[2]):
        records += list(corpus_texts(sys.argv[2]))
    with open(output, "w", encoding="ascii") as out:
        for name, text in records:
            utf8 = text.encode("utf-8")
            out.write(f"{name}\t{utf8.hex()}\t{python_hz(text).hex()}\n")
    print(f"{len(records)} texts written to {output}")


if __name__ == "__main__":
    main()
