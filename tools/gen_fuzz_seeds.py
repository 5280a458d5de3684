#!/usr/bin/env python3
"""Write the seed corpus of the fuzzers (fuzz/corpus/<fuzzer>/):
each claimed encoding's sample text, plus the awkward spots (HZ escapes,
cut sequences, long and overlong UTF-8 forms), framed in the input layout
that fuzz/conversion_fuzz.h reads; recipes of shaped texts for
fuzz/fuzz_kernels_to_utf8.cpp and texts for the generator of
fuzz/fuzz_kernels_from_utf8.cpp; texts in both directions for
fuzz/fuzz_core.cpp; strpatch's examples in the layout of
fuzz/fuzz_strpatch.cpp; and texts for the detector (fuzz/fuzz_detect.cpp).

    python3 tools/gen_fuzz_seeds.py
"""

import os
import struct

NUMBERS = [4, 6, 16, 17, 20, 18]  # the fuzzers pick by input byte 0 mod 6
CODECS = {4: "cp950", 6: "cp949", 16: "gb2312", 17: "hz", 20: "cp949"}
TEXT = {
    4: "人人生而自由，在尊嚴和權利上一律平等。\r\nBig5 € ╔╗ 碁銹",
    6: "모든 인간은 태어날 때부터 자유로우며 똠방각하 펲햏\n",
    16: "人人生而自由，在尊严和权利上一律平等。《说明》~ tilde\n",
    17: "欢迎使用 HZ 编码。\n这是第二行～中文与 English 混排。",
    20: "확장 한글: 갂 힣 ― 漢字 ①②\r\n",
}


def frame(number, data, state=0, substitute=b"?", steps=()):
    head = bytes([NUMBERS.index(number)]) + struct.pack("<I", state) + substitute
    head += bytes([len(steps)]) + b"".join(bytes(s) for s in steps)
    return head + data


def seeds(direction):
    chunky = [(1, 1), (0, 3), (5, 0), (2, 2), (0, 0), (7, 4)]
    out = []
    for number, codec in CODECS.items():
        text = TEXT[number]
        data = text.encode(codec) if direction == "to" else text.encode("utf-8")
        out.append(frame(number, data))
        out.append(frame(number, data, steps=chunky))
    if direction == "to":
        out.append(frame(16, b"A\xb0\xa1~{0!0\"~}B~~D\r\n~{0!\n0!~\nZ~{~", steps=[(3, 2), (1, 1)]))
        out.append(frame(16, b"~{~}~{0~\n", state=3))
        out.append(frame(4, b"\xb0\x30Z\x80\xff\x81\x40", state=7, substitute=b"\x1a"))
        out.append(frame(6, b"\xb0", state=0x80000000))
    else:
        out.append(frame(4, b"A\xe4\xb8\x80\xf0\x9f\x98\x80B\xea\xb0\x80\xc3\xa9\xe3\x80\x81\xc1\x81Z",
                         steps=[(4, 1), (3, 2)]))
        out.append(frame(16, b"\xf8\x88\x80\x80\x80B\xfc\x84\x80\x80\x80\x80B\xe0\x80\x80"))
        out.append(frame(20, b"A\x80B\xc3\x41\xe4\x41\x41\xed\xa0\x80\xe4\xb8", substitute=b"\x00"))
    out.append(frame(18, b"A~{"))
    return out


def decoder_kernel_seeds():
    """Recipes for fuzz_kernels_to_utf8: pairs (what, how many) of pieces
    (see add_piece there), framed like the conversion inputs."""
    pairs_and_spaces = bytes([0, 40, 2, 9, 1, 30, 0, 64, 3, 1, 0, 20])
    hz = bytes([4, 21, 1, 3, 4, 38, 6, 0x7E, 4, 9, 0, 33])
    edges = bytes([0, 31, 5, 1, 0, 32, 3, 0, 8, 9, 0, 30, 7, 0x2F])
    return [
        frame(16, pairs_and_spaces),
        frame(6, pairs_and_spaces, substitute=b"\xa5", steps=[(64, 48), (33, 96)]),
        frame(17, hz),
        frame(16, hz, state=3, steps=[(40, 49), (70, 20)]),
        frame(4, edges),
        frame(20, edges, steps=[(65, 97), (1, 5)]),
    ]


def strpatch_seed(search, repl, text, reads=(), fold=False):
    head = bytes([len(search) - 1, 1 if fold else 0]) + search + repl
    head += bytes([len(reads)]) + b"".join(struct.pack("<H", r) for r in reads)
    return head + text


def strpatch_seeds():
    return [
        strpatch_seed(b"aa", b"XY", b"aaaaa."),
        strpatch_seed(b"ab", b"ba", b"aabb", reads=[1]),
        strpatch_seed(b"41", b"42", b"A41B"),
        strpatch_seed(b"ab", b"XY", b"xxabyyab.xxab", reads=[3, 1, 2]),
        strpatch_seed(b"abab", b"XYZW", b"ab" * 300 + b"a", reads=[5, 7]),
        strpatch_seed(b"\x00\x01", b"\x02\x01", b"\x01\x00" * 64 + b"\x00\x01" * 2, reads=[2, 3], fold=True),
        strpatch_seed(b"abcd", b"WXYZ", b"x" * 16378 + b"abcdyy", reads=[16384]),
    ]


def encoder_kernel_seeds():
    """Inputs of fuzz_kernels_from_utf8: number, substitute, room, then
    (kind, detail) pairs: 0 hanzi, 1 hangul, 2 7-bit run, 3 a code point of
    a slot, 4 an unusual form, 5 a raw byte."""
    hanzi, hangul, ascii, slot, odd = 0, 1, 2, 3, 4
    return [
        bytes([0, 0x3F, 0]) + bytes([hanzi, 23, ascii, 0, hanzi, 20]),
        bytes([2, 0x3F, 7]) + bytes([hangul, 2, ascii, 0, hangul, 3, ascii, 0] * 6),
        bytes([1, 0x3F, 0]) + bytes([hanzi, 10, odd, 5, hanzi, 23, odd, 13, hanzi, 9]),
        bytes([3, 0x00, 0]) + bytes(b for h in range(0, 256, 3) for b in (slot, h)),
        bytes([4, 0xA1, 3]) + bytes([ascii, 39, hanzi, 23, odd, 16, ascii, 5, hanzi, 7]),
    ]


def detect_seeds():
    """Texts for fuzz/fuzz_detect.cpp: one in each of ours and in several
    encodings the detector must not take for ours (the samples and the
    detector's test fixtures), and one past its first checkpoint."""
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    files = [os.path.join(top, "samples", n) for n in
             ("zh-hans.gb2312.txt", "zh-hans-hz.hz.txt", "zh-hant.big5.txt", "ko.uhc.txt", "ko.utf-8.txt")]
    files += [os.path.join(top, "tests", "detect_fixtures", n) for n in
              ("ja.euc-jp.txt", "ja.shift_jis.txt", "ko.johab.txt", "zh-hans-ko.gb18030.txt",
               "ru.koi8-r.txt", "ja.utf-16le.txt", "ja.iso-2022-jp.txt")]
    out = []
    for path in files:
        with open(path, "rb") as f:
            out.append(f.read())
    out.append(b"x" * 5000 + out[2])
    return out


def core_seeds():
    """Inputs of fuzz_core: what (bit 0 encode, bits 1-2 tables, bit 3 HZ,
    bit 4 a section open), split share, room, then the text."""
    gb, big5, uhc = 0, 2, 4
    out = []
    for tables, number in ((gb, 16), (big5, 4), (uhc, 6)):
        legacy = TEXT[number].encode(CODECS[number])
        out.append(bytes([tables, 128, 7]) + legacy)
        out.append(bytes([tables | 1, 77, 5]) + TEXT[number].encode("utf-8"))
        # Code points, two bytes each, big-endian.
        out.append(bytes([tables | 1, 10, 0]) + "".join(TEXT[number]).encode("utf-16-be"))
    out.append(bytes([gb | 8, 100, 4]) + b"A\xb0\xa1~{0!0\"~}B~~D\r\n~{0!\n0!~\nZ~{~x~\xb0\x80\xff")
    out.append(bytes([gb | 8 | 16, 3, 9]) + b"0!~~\n~{~x0\n\x30\x7f")
    out.append(bytes([gb | 8 | 1, 50, 4]) + "~{}\n中~文\r\n{中}~~".encode("utf-8"))
    out.append(bytes([gb | 8 | 1, 200, 6]) + "中·文~～〓".encode("utf-16-be"))
    out.append(bytes([big5 | 1, 0, 5]) + b"a\x80\xe4\xb8\xf0\x9f\x98\x80\xc3\x41\xed\xa0\x80")
    return out


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus")
    for direction in ("to", "from"):
        folder = os.path.join(root, f"fuzz_{direction}_utf8")
        os.makedirs(folder, exist_ok=True)
        for i, seed in enumerate(seeds(direction)):
            with open(os.path.join(folder, f"seed{i:02d}"), "wb") as f:
                f.write(seed)
    for name, kernel_seeds in (("fuzz_kernels_to_utf8", decoder_kernel_seeds),
                               ("fuzz_kernels_from_utf8", encoder_kernel_seeds)):
        folder = os.path.join(root, name)
        os.makedirs(folder, exist_ok=True)
        for i, seed in enumerate(kernel_seeds()):
            with open(os.path.join(folder, f"seed{i:02d}"), "wb") as f:
                f.write(seed)
    for name, made in (("fuzz_core", core_seeds), ("fuzz_strpatch", strpatch_seeds),
                       ("fuzz_detect", detect_seeds)):
        folder = os.path.join(root, name)
        os.makedirs(folder, exist_ok=True)
        for i, seed in enumerate(made()):
            with open(os.path.join(folder, f"seed{i:02d}"), "wb") as f:
                f.write(seed)


if __name__ == "__main__":
    main()
