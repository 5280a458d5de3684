#!/usr/bin/env python3
"""Generate the constant code tables of libcjkcodeshims.

Writes src/lib/tables/gbk.cpp, big5.cpp and uhc.cpp (or the same files into
--output-dir).  Each holds one encoding's forward table (126 rows of 191
entries, lead bytes 0x81-0xFE by trail bytes 0x40-0xFE), its reverse pages
its reverse index of 256 page pointers, and the same index with every null
slot pointing at a page of zeros (what the encoder's kernels read, so that
a lookup needs no test).

The published mappings come from Python's own codecs (gb2312, cp950,
cp949), which are copies of the standard GB 2312 mapping and of Microsoft's
code pages 950 and 949.  Every place where our tables depart from them is
listed below, checked against the codec, and written as a comment at the top
of the generated file.  Every figure the tables must meet (counts per area,
telling rows, pages present) is checked; any difference stops the run with
a message and writes nothing.

Standard library only.  Run from anywhere:
    python3 tools/gen_tables.py [--output-dir DIR]
"""

import argparse
import os
import sys

LEAD_FIRST, LEAD_LAST = 0x81, 0xFE
TRAIL_FIRST, TRAIL_LAST = 0x40, 0xFE
ROWS = LEAD_LAST - LEAD_FIRST + 1      # 126
COLUMNS = TRAIL_LAST - TRAIL_FIRST + 1  # 191


class TableError(Exception):
    pass


def check(condition, message):
    if not condition:
        raise TableError(message)


def codec_mapping(codec):
    """Every two-byte code inside the table geometry that `codec` decodes to
    exactly one character."""
    mapping = {}
    for lead in range(LEAD_FIRST, LEAD_LAST + 1):
        for trail in range(TRAIL_FIRST, TRAIL_LAST + 1):
            try:
                text = bytes([lead, trail]).decode(codec)
            except UnicodeDecodeError:
                continue
            if len(text) == 1:
                mapping[(lead << 8) | trail] = ord(text)
    return mapping


def apply_deviations(mapping, codec, deviations):
    """Each deviation is (code, ours, published); None means unmapped.  The
    published column is checked against the codec so that a codec that
    changes under us is noticed instead of silently absorbed."""
    for code, ours, published in deviations:
        check(mapping.get(code) == published,
              f"{codec}: expected {code:04X} -> {fmt_cp(published)} in the "
              f"published mapping, codec has {fmt_cp(mapping.get(code))}")
        if ours is None:
            del mapping[code]
        else:
            mapping[code] = ours


def fmt_cp(cp):
    return "unmapped" if cp is None else f"U+{cp:04X}"


def big5_codes(first, last):
    """Codes from `first` to `last` in Big5 order: trail bytes 40-7E, then
    A1-FE, then the next lead byte."""
    codes = []
    for lead in range(first >> 8, (last >> 8) + 1):
        for trail in list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF)):
            code = (lead << 8) | trail
            if first <= code <= last:
                codes.append(code)
    return codes


def in_range(code, first, last):
    return first <= code <= last


# --- GB 2312 -----------------------------------------------------------------

GBK_DEVIATIONS_DOC = [
    # The codec is the standard GB 2312 mapping itself; these are the places
    # where it differs from code page 936, recorded for readers who compare.
    ("A1A4", "U+30FB", "U+00B7 in code page 936", "standard GB 2312 mapping (KATAKANA MIDDLE DOT)"),
    ("A1AA", "U+2015", "U+2014 in code page 936", "standard GB 2312 mapping (HORIZONTAL BAR)"),
    ("A2A1-A2AA, A6E0-A6EB, A6EE-A6F2, A6F4-A6F5, A8BB, A8BD, A8BE, A8C0",
     "unmapped", "mapped in code page 936", "GBK additions, not GB 2312"),
    ("lead 81-A0, AA-AF, F8-FE; trail 40-A0", "unmapped", "mapped in code page 936",
     "GBK extension area: the gbk tables hold GB 2312 only"),
]

GBK_ROW_COUNTS = {
    0xA1: (94, [(0xA1, 0xFE)]),
    0xA2: (72, [(0xB1, 0xE2), (0xE5, 0xEE), (0xF1, 0xFC)]),
    0xA3: (94, [(0xA1, 0xFE)]),
    0xA4: (83, [(0xA1, 0xF3)]),
    0xA5: (86, [(0xA1, 0xF6)]),
    0xA6: (48, [(0xA1, 0xB8), (0xC1, 0xD8)]),
    0xA7: (66, [(0xA1, 0xC1), (0xD1, 0xF1)]),
    0xA8: (63, [(0xA1, 0xBA), (0xC5, 0xE9)]),
    0xA9: (76, [(0xA4, 0xEF)]),
    0xD7: (89, [(0xA1, 0xF9)]),
}


def build_gbk():
    forward = codec_mapping("gb2312")
    cp936 = codec_mapping("cp936")
    # Everything outside GB 2312's EUC-CN rectangle is GBK, not ours.
    forward = {c: u for c, u in forward.items()
               if 0xA1 <= c >> 8 <= 0xF7 and (c & 0xFF) >= 0xA1}

    for lead in range(0xA1, 0xF8):
        trails = sorted(c & 0xFF for c in forward if c >> 8 == lead)
        if lead in GBK_ROW_COUNTS:
            count, spans = GBK_ROW_COUNTS[lead]
        elif 0xAA <= lead <= 0xAF:
            count, spans = 0, []
        else:
            count, spans = 94, [(0xA1, 0xFE)]
        expected = [t for a, b in spans for t in range(a, b + 1)]
        check(len(expected) == count, f"gbk: bad figure for lead {lead:02X}")
        check(trails == expected,
              f"gbk: lead {lead:02X} maps {len(trails)} codes, expected {count}")

    differs = sorted(c for c in forward if cp936.get(c) != forward[c])
    check(differs == [0xA1A4, 0xA1AA],
          "gbk: codes that differ from code page 936: "
          + ", ".join(f"{c:04X}" for c in differs))
    check(cp936[0xA1A4] == 0xB7 and cp936[0xA1AA] == 0x2014,
          "gbk: code page 936 values at A1A4/A1AA changed")
    added = sorted(c for c in cp936
                   if 0xA1 <= c >> 8 <= 0xA9 and (c & 0xFF) >= 0xA1 and c not in forward)
    check(len(added) == 33, f"gbk: code page 936 adds {len(added)} codes in rows A1-A9, expected 33")

    reverse = derive_reverse("gbk", forward, ties={}, extra={})
    return forward, reverse


GBK_TELLING = {0xA1A4: 0x30FB, 0xA1AA: 0x2015, 0xA1AB: 0xFF5E, 0xA1AD: 0x2026,
               0xA1E9: 0xFFE0, 0xA1EA: 0xFFE1, 0xA3A4: 0xFFE5, 0xA3FE: 0xFFE3,
               0xA1A1: 0x3000, 0xA2B1: 0x2488, 0xB0A1: 0x554A, 0xD2BB: 0x4E00,
               0xD7F9: 0x5EA7, 0xF7FE: 0x9F44, 0x8140: None, 0xA2A1: None}


# --- Big5 --------------------------------------------------------------------

# (code, ours, code page 950); None = unmapped.
BIG5_DEVIATIONS = [
    (0xA145, 0x2022, 0x2027),
    (0xA14E, 0xFF64, 0xFE51),
    (0xA15A, None, 0x2574),
    (0xA1C2, 0x203E, 0x00AF),
    (0xA1C3, None, 0xFFE3),
    (0xA1C5, None, 0x02CD),
    (0xA1E3, 0x223C, 0xFF5E),
    (0xA1F2, 0x2641, 0x2295),
    (0xA1F3, 0x2609, 0x2299),
    (0xA1FE, None, 0xFF0F),
    (0xA240, None, 0xFF3C),
    (0xA241, 0xFF0F, 0x2215),
    (0xA242, 0xFF3C, 0xFE68),
    (0xA244, 0x00A5, 0xFFE5),
    (0xA246, 0x00A2, 0xFFE0),
    (0xA247, 0x00A3, 0xFFE1),
    (0xA2CC, 0x3038, 0x5341),
    (0xA2CD, 0x3039, 0x5344),
    (0xA2CE, 0x303A, 0x5345),
    (0xF9FA, None, 0x256D),
    (0xF9FB, None, 0x256E),
    (0xF9FC, None, 0x2570),
    (0xF9FD, None, 0x256F),
]

BIG5_DEVIATION_REASONS = {
    # What each change means, by character name; the code point pairs are
    # the table above.
    0xA145: "BULLET, not HYPHENATION POINT",
    0xA14E: "HALFWIDTH IDEOGRAPHIC COMMA, not SMALL IDEOGRAPHIC COMMA",
    0xA15A: "left unmapped",
    0xA1C2: "OVERLINE, not MACRON",
    0xA1C3: "left unmapped",
    0xA1C5: "left unmapped",
    0xA1E3: "TILDE OPERATOR, not FULLWIDTH TILDE",
    0xA1F2: "EARTH, not CIRCLED PLUS",
    0xA1F3: "SUN, not CIRCLED DOT OPERATOR",
    0xA1FE: "unmapped: FULLWIDTH SOLIDUS is at A241",
    0xA240: "unmapped: FULLWIDTH REVERSE SOLIDUS is at A242",
    0xA241: "FULLWIDTH SOLIDUS, not DIVISION SLASH",
    0xA242: "FULLWIDTH REVERSE SOLIDUS, not SMALL REVERSE SOLIDUS",
    0xA244: "YEN SIGN, not its fullwidth form",
    0xA246: "CENT SIGN, not its fullwidth form",
    0xA247: "POUND SIGN, not its fullwidth form",
    0xA2CC: "HANGZHOU NUMERAL TEN, not the ideograph",
    0xA2CD: "HANGZHOU NUMERAL TWENTY, not the ideograph (U+5344 still encodes here)",
    0xA2CE: "HANGZHOU NUMERAL THIRTY, not the ideograph",
    0xF9FA: "box-drawing arc left unmapped",
    0xF9FB: "box-drawing arc left unmapped",
    0xF9FC: "box-drawing arc left unmapped",
    0xF9FD: "box-drawing arc left unmapped",
}


def _kangxi():
    return [0x2F02, 0x2F03, 0x2F05, 0x2F07, 0x2F0C, 0x2F0D, 0x2F0E, 0x2F13,
            0x2F16, 0x2F19, 0x2F1B, 0x2F21, 0x2F27, 0x2F2E, 0x2F33, 0x2F34,
            0x2F35, 0x2F39, 0x2F3A, 0x2F41, 0x2F46, 0x2F67, 0x2F68, 0x2FA1,
            0x2FAA]


# The ETEN extension characters of block C6A1-C8FE, in Big5 code order.
ETEN_BLOCK = [
    ((0xC6A1, 0xC6AA), list(range(0x2460, 0x246A))),
    ((0xC6AB, 0xC6B4), list(range(0x2474, 0x247E))),
    ((0xC6B5, 0xC6BE), list(range(0x2170, 0x217A))),
    ((0xC6BF, 0xC6D7), _kangxi()),
    ((0xC6D8, 0xC6E6), [0x00A8, 0xFF3E, 0x30FD, 0x30FE, 0x309D, 0x309E, 0x3003,
                        0x4EDD, 0x3005, 0x3006, 0x3007, 0x30FC, 0xFF3B, 0xFF3D,
                        0xFF0A]),
    ((0xC6E7, 0xC77A), list(range(0x3041, 0x3094))),
    ((0xC77B, 0xC7F2), list(range(0x30A1, 0x30F7))),
    ((0xC7F3, 0xC875), list(range(0x0410, 0x0416)) + [0x0401]
     + list(range(0x0416, 0x0436)) + [0x0451] + list(range(0x0436, 0x0450))),
    ((0xC87B, 0xC87D), [0x2E83, 0x2E88, 0x2E89]),
    ((0xC8A2, 0xC8A2), [0x2EB1]),
    ((0xC8CD, 0xC8D3), [0xFFE2, 0xFFE4, 0xFF07, 0xFF02, 0x3231, 0x2116, 0x2121]),
]
ETEN_FIRST, ETEN_LAST = 0xC6A1, 0xC8FE
BIG5_EXT_FIRST, BIG5_EXT_LAST = 0xF9D6, 0xF9FE

BIG5_TIES = {0x2550: (0xA2A4, 0xF9F9), 0x255E: (0xA2A5, 0xF9E9),
             0x2561: (0xA2A7, 0xF9EB), 0x256A: (0xA2A6, 0xF9EA),
             0x3003: (0xA1B2, 0xC6DE), 0x4EDD: (0xC969, 0xC6DF),
             0xFF0A: (0xA1AF, 0xC6E6)}
BIG5_EXTRA_REVERSE = {0x5344: 0xA2CD}

BIG5_AREAS = [((0xA140, 0xA3BF), 403), ((0xA3C0, 0xA3FE), 1),
              ((0xA440, 0xC67E), 5401), ((ETEN_FIRST, ETEN_LAST), 316),
              ((0xC940, 0xF9D5), 7652), ((BIG5_EXT_FIRST, BIG5_EXT_LAST), 37)]

BIG5_TELLING = {0xA140: 0x3000, 0xA440: 0x4E00, 0xC67E: 0x7C72, 0xC940: 0x4E42,
                0xF9D5: 0x9F98, 0xF9D6: 0x7881, 0xF9DD: 0x2554, 0xA3E1: 0x20AC,
                0xC6A1: 0x2460, 0xC6BF: 0x2F02, 0xC876: None, 0xC8FE: None,
                0xF9FE: 0x2593}


def build_big5():
    forward = codec_mapping("cp950")
    forward = {c: u for c, u in forward.items() if not in_range(c, ETEN_FIRST, ETEN_LAST)}
    apply_deviations(forward, "cp950", BIG5_DEVIATIONS)
    for (first, last), points in ETEN_BLOCK:
        codes = big5_codes(first, last)
        check(len(codes) == len(points),
              f"big5: ETEN run {first:04X}-{last:04X} has {len(codes)} codes "
              f"but {len(points)} code points")
        forward.update(zip(codes, points))

    for (first, last), count in BIG5_AREAS:
        got = sum(1 for c in forward if in_range(c, first, last))
        check(got == count, f"big5: {first:04X}-{last:04X} maps {got} codes, expected {count}")
    check(all(0xA1 <= c >> 8 <= 0xF9 for c in forward), "big5: lead byte outside A1-F9")
    check(all(0x40 <= c & 0xFF <= 0x7E or 0xA1 <= c & 0xFF <= 0xFE for c in forward),
          "big5: trail byte outside 40-7E, A1-FE")

    reverse = derive_reverse("big5", forward, ties=BIG5_TIES, extra=BIG5_EXTRA_REVERSE)
    return forward, reverse


# --- UHC ---------------------------------------------------------------------

UHC_DEVIATIONS = [(0xA2E6, None, 0x20AC), (0xA2E7, None, 0x00AE)]

UHC_TELLING = {0x8141: 0xAC02, 0xA1A1: 0x3000, 0xA2E5: 0x2121, 0xB0A1: 0xAC00,
               0xC652: 0xD7A3, 0xCAA1: 0x4F3D, 0xFDFE: 0x8A70, 0xA4D4: 0x3164,
               0xA2E6: None, 0xA2E7: None, 0xC9A1: None, 0xFEA1: None}


def build_uhc():
    forward = codec_mapping("cp949")
    apply_deviations(forward, "cp949", UHC_DEVIATIONS)

    def is_ksx1001(code):
        lead, trail = code >> 8, code & 0xFF
        return 0xA1 <= lead <= 0xFE and trail >= 0xA1

    ksx = [c for c in forward if is_ksx1001(c)]
    check(len(ksx) == 8224, f"uhc: {len(ksx)} KS X 1001 codes, expected 8224")
    hangul = [c for c in ksx if 0xAC00 <= forward[c] <= 0xD7A3]
    hanja = [c for c in ksx if 0x4E00 <= forward[c] <= 0x9FFF or 0xF900 <= forward[c] <= 0xFAFF]
    check(len(hangul) == 2350, f"uhc: {len(hangul)} KS X 1001 hangul, expected 2350")
    check(len(hanja) == 4888, f"uhc: {len(hanja)} KS X 1001 hanja, expected 4888")
    check(not any(c >> 8 in (0xC9, 0xFE) for c in forward), "uhc: user-defined rows mapped")
    check(all(0xA1 <= c >> 8 <= 0xAC or 0xB0 <= c >> 8 <= 0xC8 or 0xCA <= c >> 8 <= 0xFD
              for c in ksx), "uhc: KS X 1001 code with an unexpected lead byte")

    extension = [c for c in forward if not is_ksx1001(c)]
    check(len(extension) == 8822, f"uhc: {len(extension)} extension codes, expected 8822")
    for lead in range(0x81, 0xC7):
        got = sorted(c & 0xFF for c in extension if c >> 8 == lead)
        if lead <= 0xA0:
            want = list(range(0x41, 0x5B)) + list(range(0x61, 0x7B)) + list(range(0x81, 0xFF))
        elif lead <= 0xC5:
            want = list(range(0x41, 0x5B)) + list(range(0x61, 0x7B)) + list(range(0x81, 0xA1))
        else:
            want = list(range(0x41, 0x53))
        check(got == want, f"uhc: extension row {lead:02X} maps {len(got)} codes, expected {len(want)}")
    syllables = sorted(u for u in forward.values() if 0xAC00 <= u <= 0xD7A3)
    check(syllables == list(range(0xAC00, 0xD7A4)), "uhc: hangul syllables not covered exactly once")

    reverse = derive_reverse("uhc", forward, ties={}, extra={})
    return forward, reverse


# --- shared rules ------------------------------------------------------------

def derive_reverse(name, forward, ties, extra):
    """Reverse entries: each mapped code point encodes to its code.  Where two
    codes decode to one code point, `ties` names the pair and the winner is
    the one in a Big5 extension area; `extra` adds one-way entries."""
    by_point = {}
    for code in sorted(forward):
        by_point.setdefault(forward[code], []).append(code)
    shared = {u: tuple(sorted(codes)) for u, codes in by_point.items() if len(codes) > 1}
    check(shared == {u: tuple(sorted(pair)) for u, pair in ties.items()},
          f"{name}: code points with two codes: "
          + ", ".join(f"U+{u:04X}" for u in sorted(shared)))
    reverse = {}
    for u, codes in by_point.items():
        if len(codes) == 1:
            reverse[u] = codes[0]
        else:
            winners = [c for c in codes if in_range(c, ETEN_FIRST, ETEN_LAST)
                       or in_range(c, BIG5_EXT_FIRST, BIG5_EXT_LAST)]
            check(len(winners) == 1, f"{name}: no single extension code for U+{u:04X}")
            reverse[u] = winners[0]
    for u, code in extra.items():
        check(u not in reverse, f"{name}: extra entry U+{u:04X} already mapped")
        reverse[u] = code
    return reverse


def check_common(name, forward, reverse, telling, figures):
    for code, point in telling.items():
        check(forward.get(code) == point,
              f"{name}: {code:04X} -> {fmt_cp(forward.get(code))}, expected {fmt_cp(point)}")
    for code, point in forward.items():
        check(LEAD_FIRST <= code >> 8 <= LEAD_LAST and TRAIL_FIRST <= code & 0xFF <= TRAIL_LAST,
              f"{name}: code {code:04X} outside the table")
        check(0x80 <= point <= 0xFFFF and not 0xE000 <= point <= 0xF8FF and point != 0xFFFD,
              f"{name}: {code:04X} maps to forbidden U+{point:04X}")
    for point, code in reverse.items():
        check(code in forward, f"{name}: U+{point:04X} encodes to {code:04X}, which does not decode")
    euro = 0x20AC in reverse
    check(euro == (name == "big5"), f"{name}: euro sign mapping is wrong")
    check(0x00A1 <= min(forward.values()), f"{name}: code point below U+00A1")
    pages = sorted({u >> 8 for u in reverse})
    want_forward, want_reverse, want_slots = figures
    check(len(forward) == want_forward, f"{name}: {len(forward)} forward codes, expected {want_forward}")
    check(len(reverse) == want_reverse, f"{name}: {len(reverse)} reverse entries, expected {want_reverse}")
    check(pages == want_slots, f"{name}: {len(pages)} pages, expected {len(want_slots)}: "
          + " ".join(f"{p:02X}" for p in pages))


def slots(*spans):
    out = []
    for span in spans:
        a, b = span if isinstance(span, tuple) else (span, span)
        out.extend(range(a, b + 1))
    return out


FIGURES = {
    "gbk": (7445, 7445, slots((0x00, 0x04), (0x20, 0x26), (0x30, 0x32), (0x4E, 0x9C),
                              0x9E, 0x9F, 0xFF)),
    "big5": (13810, 13804, slots(0x00, (0x02, 0x04), (0x20, 0x22), (0x24, 0x26),
                                 (0x2E, 0x33), (0x4E, 0x9F), 0xFA, 0xFE, 0xFF)),
    "uhc": (17046, 17046, slots((0x00, 0x04), (0x20, 0x26), (0x30, 0x33), (0x4E, 0x9F),
                                (0xAC, 0xD7), 0xF9, 0xFA, 0xFF)),
}


# --- output ------------------------------------------------------------------

def deviation_comment(name):
    lines = []
    if name == "gbk":
        lines += [
            "GB 2312 in its EUC-CN form (row r, cell c -> bytes A0+r, A0+c), from",
            "Python's gb2312 codec, the standard GB 2312 mapping.  None of GBK's",
            "extension codes are here, despite the name.",
            "",
            "Where these tables depart from Microsoft code page 936:",
            "",
            "  code(s)                                       ours      cp936     why",
        ]
        for code, ours, theirs, why in GBK_DEVIATIONS_DOC:
            lines.append(f"  {code:<45} {ours:<9} {theirs.split(' in ')[0]:<9} {why}")
    elif name == "big5":
        lines += [
            "Big5 as Microsoft code page 950 (Python's cp950 codec), with the ETEN",
            "extension characters in C6A1-C8FE.",
            "",
            "Where these tables depart from code page 950:",
            "",
            "  code       ours      cp950     why",
        ]
        for code, ours, theirs in BIG5_DEVIATIONS:
            why = BIG5_DEVIATION_REASONS[code]
            lines.append(f"  {code:04X}       {fmt_cp(ours):<9} {fmt_cp(theirs):<9} {why}")
        lines += [
            "  C6A1-C8FE  ETEN      (varies)  the ETEN extension: circled and Roman",
            "                                 numerals, radicals, kana, Cyrillic; 316 codes",
            "",
            "Code points that two codes decode to encode to the extension code:",
            "",
        ]
        for u, pair in sorted(BIG5_TIES.items()):
            win = [c for c in pair if in_range(c, ETEN_FIRST, ETEN_LAST)
                   or in_range(c, BIG5_EXT_FIRST, BIG5_EXT_LAST)][0]
            lose = [c for c in pair if c != win][0]
            lines.append(f"  U+{u:04X} -> {win:04X}   ({lose:04X} decodes to it but is never produced)")
        lines += ["", "One-way entry: U+5344 -> A2CD, although A2CD decodes to U+3039."]
    else:
        lines += [
            "Unified Hangul Code as Microsoft code page 949 (Python's cp949 codec):",
            "KS X 1001 in EUC-KR form plus the 8822 further hangul syllables.",
            "",
            "Where these tables depart from code page 949:",
            "",
            "  code       ours      cp949     why",
        ]
        for code, ours, theirs in UHC_DEVIATIONS:
            lines.append(f"  {code:04X}       {fmt_cp(ours):<9} {fmt_cp(theirs):<9} left unmapped (code page 949 added it later)")
    return lines


def render(name, codec, forward, reverse):
    out = []
    out.append(f"// Generated by tools/gen_tables.py from Python's {codec} codec; do not edit.")
    out.append("//")
    for line in deviation_comment(name):
        out.append(("// " + line).rstrip())
    out.append("")
    out.append('#include "pair_forms.h"')
    out.append('#include "tables.h"')
    out.append("")
    out.append("namespace cjk {")
    out.append("")
    out.append(f"// Rows are lead bytes 81-FE, columns trail bytes 40-FE; 0 = unmapped.")
    out.append(f"constexpr PaddedForwardTable {name}_to_ucs_padded = {{{{")
    for lead in range(LEAD_FIRST, LEAD_LAST + 1):
        if not any(code >> 8 == lead for code in forward):
            out.append(f"    {{}}, // {lead:02X}: no codes")
            continue
        out.append(f"    {{ // {lead:02X}")
        for start in range(TRAIL_FIRST, TRAIL_LAST + 1, 16):
            cells = [forward.get((lead << 8) | t, 0)
                     for t in range(start, min(start + 16, TRAIL_LAST + 1))]
            out.append(f"        /* {lead:02X}{start:02X} */ " + ", ".join(f"0x{v:04X}" for v in cells) + ",")
        out.append("    },")
    out.append("}, /* padding after the last cell */ 0};")
    out.append("")
    out.append(f"constinit const PairForms {name}_pair_forms = make_pair_forms({name}_to_ucs_padded.cells);")
    out.append("")
    out.append("namespace {")
    present = sorted({u >> 8 for u in reverse})
    for slot in present:
        out.append("")
        out.append(f"constexpr ReversePage ucs{slot:02X}00_to_{name} = {{")
        for start in range(0, 256, 16):
            cells = [reverse.get((slot << 8) | low, 0) for low in range(start, start + 16)]
            out.append(f"    /* U+{slot:02X}{start:02X} */ " + ", ".join(f"0x{v:04X}" for v in cells) + ",")
        out.append("};")
    out.append("")
    out.append("} // namespace")
    out.append("")
    out.append(f"// Slot h covers U+hh00-U+hhFF; null where nothing in the range encodes.")
    out.append(f"constexpr ReverseIndex ucs_to_{name}_index = {{")
    for start in range(0, 256, 8):
        cells = [f"ucs{s:02X}00_to_{name}" if s in present else "nullptr"
                 for s in range(start, start + 8)]
        out.append("    " + ", ".join(cells) + ",")
    out.append("};")
    out.append("")
    out.append(f"constinit const FlatReverseTable {name}_flat_reverse = make_flat_reverse(ucs_to_{name}_index);")
    out.append("")
    out.append("} // namespace cjk")
    return "\n".join(out) + "\n"


TELLING = {"gbk": GBK_TELLING, "big5": BIG5_TELLING, "uhc": UHC_TELLING}
BUILDERS = {"gbk": ("gb2312", build_gbk), "big5": ("cp950", build_big5), "uhc": ("cp949", build_uhc)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    default_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "src", "lib", "tables")
    parser.add_argument("--output-dir", default=default_dir,
                        help="where to write gbk.cpp, big5.cpp and uhc.cpp (default: src/lib/tables/)")
    args = parser.parse_args()

    rendered = {}
    try:
        for name, (codec, build) in BUILDERS.items():
            forward, reverse = build()
            check_common(name, forward, reverse, TELLING[name], FIGURES[name])
            rendered[name] = render(name, codec, forward, reverse)
    except TableError as error:
        print(f"gen_tables.py: {error}", file=sys.stderr)
        return 1

    os.makedirs(args.output_dir, exist_ok=True)
    for name, text in rendered.items():
        with open(os.path.join(args.output_dir, f"{name}.cpp"), "w", encoding="ascii", newline="\n") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
