#!/usr/bin/env python3
"""Generate the character classes and weights of cjkconv's encoding detector.

Writes src/cjkconv/detect_tables.cpp and detect_foreign_tables.cpp (or the
same files into --output-dir).  Everything in them comes from the library's
own code tables, built here by tools/gen_tables.py's own functions, the
Unicode character categories of Python's unicodedata, Python's codecs for
the other encodings, the fitted frequencies of tools/detect_frequencies.py
and the few written-down assumptions below and in
tools/detect_foreign_model.py:

  - each table's most frequent characters, in two tiers, as bitmaps over
    U+4E00-U+9FFF (hanzi) or U+AC00-U+D7A3 (hangul) and a list of the rest
    (tools/detect_frequencies.py, fitted to the tuning half of texts of
    each encoding by tools/fit_detect_frequencies.py);
  - which hanzi are in GB 2312's first level (rows 16-55, the 3755 common
    characters) and which in Big5's frequent block (A440-C67E, 5401
    characters), as bitmaps over U+4E00-U+9FFF;
  - which hangul syllables are among KS X 1001's 2350 (the rest of the
    11172 are UHC's extension), as a bitmap over U+AC00-U+D7A3;
  - the punctuation that all three code sets carry;
  - how many codes of each table fall into each class, and from that and
    each class's fitted share of running text the weight of one character
    of each class in each encoding;
  - the spacing between characters, from the assumptions ADJACENT_SHARE and
    GLUED_SHARE below;
  - the weight of each table's most frequent lone characters (ASCII on
    both sides: the punctuation and one-word translations of mostly-English
    text), from their fitted share of the lone characters of the same
    context (whether a letter or digit touches each side);
  - in detect_foreign_tables.cpp, the shapes of the encodings the detector
    tells apart from its own (tools/detect_foreign_model.py: JIS X 0208,
    GBK, Johab, single-byte code pages, UTF-16 and UTF-8), from Python's
    codecs, assumed shares and, for Japanese's most frequent kanji in two
    tiers and the letters of the code pages, fitted ones.

Standard library only.  Run from anywhere:
    python3 tools/gen_detect_tables.py [--output-dir DIR]
"""

import argparse
import math
import os
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # no __pycache__ beside the committed tools
import gen_tables  # noqa: E402
import detect_foreign_model  # noqa: E402

HAN_FIRST, HAN_LAST = 0x4E00, 0x9FFF
TABLE_LABELS = {"gbk": "Gb", "big5": "Big5"}
HANGUL_FIRST, HANGUL_LAST = 0xAC00, 0xD7A3

# Class order is the C++ enum's (detect_tables.h).
CLASSES = ["tier1", "tier2", "first_han", "second_han", "open_hangul", "closed_hangul", "extension_hangul",
           "punctuation", "fullwidth_alnum", "other_symbol"]

# Shares that the fitted ones may not fall below: the tuning texts of Korean
# have almost no hanja, and Korean text with hanja is still Korean text.
SHARE_FLOORS = {"uhc": {"first_han": 0.01}}

# Each weight is the log-likelihood ratio, in thousandths of a nat, of the
# character under its table's model against a pair of random bytes from the
# 128 x 128 with the high bit set.
BACKGROUND = math.log(128 * 128)
# A pair that is no character, or a byte that begins none.  Far below every
# class, so that one such pair outweighs a dozen good characters.
INVALID_WEIGHT = -20000

# Words: Korean separates them with spaces, Chinese does not.  After a
# double-byte character, the next double-byte character follows directly or
# after spaces; the shares are again assumptions (a Korean word is about
# three syllables), weighed against even odds.
ADJACENT_SHARE = {"chinese": 0.97, "korean": 0.70}
# How often a side of a double-byte character touches an ASCII letter or
# digit ("Writer\uc5d0\uc11c" in Korean, seldom in Chinese), against the one
# byte in five of random text that is one.
GLUED_SHARE = {"chinese": 0.03, "korean": 0.06}
GLUED_BACKGROUND = 0.2
# Lone characters are weighed in four contexts: whether an ASCII letter or
# digit is right before them (2) and right after (1); kLoneContexts.
LONE_CONTEXTS = 4


def is_fullwidth_alnum(u):
    return 0xFF10 <= u <= 0xFF19 or 0xFF21 <= u <= 0xFF3A or 0xFF41 <= u <= 0xFF5A


def is_open_syllable(u):
    """No final consonant: u - U+AC00 = (initial * 21 + vowel) * 28 + final,
    final 0 meaning none."""
    return (u - HANGUL_FIRST) % 28 == 0


def is_han(u):
    return HAN_FIRST <= u <= HAN_LAST or 0xF900 <= u <= 0xFAFF


def is_punctuation(u):
    category = unicodedata.category(chr(u))
    return category.startswith("P") or category == "Zs"


def first_han_set(name, forward):
    if name == "gbk":
        codes = [c for c in forward if 0xB0 <= c >> 8 <= 0xD7]
    elif name == "big5":
        codes = [c for c in forward if 0xA440 <= c <= 0xC67E]
    else:
        codes = [c for c in forward if is_han(forward[c])]
    return {forward[c] for c in codes}


def classify(name, u, first_han, first_hangul, punctuation):
    if is_han(u):
        return "first_han" if u in first_han else "second_han"
    if HANGUL_FIRST <= u <= HANGUL_LAST:
        if u not in first_hangul:
            return "extension_hangul"
        return "open_hangul" if is_open_syllable(u) else "closed_hangul"
    if u in punctuation:
        return "punctuation"
    if is_fullwidth_alnum(u):
        return "fullwidth_alnum"
    return "other_symbol"


def bitmap_words(points, first, last):
    words = [0] * ((last - first + 64) // 64)
    for u in points:
        if first <= u <= last:
            words[(u - first) // 64] |= 1 << ((u - first) % 64)
    return words


def structure():
    """The library's tables and the areas of each: everything the classes
    are made of but the fitted tiers."""
    forward = {}
    for name, (_, builder) in gen_tables.BUILDERS.items():
        forward[name], _ = builder()

    first_han = {name: first_han_set(name, forward[name]) for name in forward}
    gen_tables.check(len(first_han["gbk"]) == 3755, "GB 2312 first level is not 3755 hanzi")
    gen_tables.check(len(first_han["big5"]) == 5401, "Big5 frequent block is not 5401 hanzi")
    gen_tables.check(all(HAN_FIRST <= u <= HAN_LAST for u in first_han["gbk"] | first_han["big5"]),
                     "a first-area hanzi outside U+4E00-U+9FFF")

    uhc = forward["uhc"]
    first_hangul = {u for c, u in uhc.items()
                    if c >> 8 >= 0xA1 and c & 0xFF >= 0xA1 and HANGUL_FIRST <= u <= HANGUL_LAST}
    gen_tables.check(len(first_hangul) == 2350, "KS X 1001 does not hold 2350 hangul")

    def symbols(table):
        return {u for u in table.values() if not is_han(u) and not HANGUL_FIRST <= u <= HANGUL_LAST}
    shared = symbols(forward["gbk"]) & symbols(forward["big5"]) & symbols(forward["uhc"])
    punctuation = sorted(u for u in shared if is_punctuation(u))
    gen_tables.check(0x3002 in punctuation and 0xFF0C in punctuation,
                     "the ideographic full stop or the fullwidth comma is not shared")
    return {"forward": forward, "first_han": first_han, "first_hangul": first_hangul,
            "punctuation": punctuation}


def tier_sets(layout, tiers):
    """Each table's fitted tiers, as sets of the code points it has."""
    out = {}
    for name, table in layout["forward"].items():
        points = set(table.values())
        fitted = tiers.get(name, ("", ""))
        out[name] = [{ord(c) for c in fitted[i]} & points for i in range(2)]
    return out


def class_of(name, u, layout, tiers):
    """The class of code point `u` of table `name`: its fitted tier, or else
    the area it lies in."""
    if u in tiers[name][0]:
        return "tier1"
    if u in tiers[name][1]:
        return "tier2"
    return classify(name, u, layout["first_han"][name], layout["first_hangul"],
                    set(layout["punctuation"]))


def build():
    import detect_frequencies  # fitted to texts by tools/fit_detect_frequencies.py
    layout = structure()
    forward, first_han, first_hangul = layout["forward"], layout["first_han"], layout["first_hangul"]
    punctuation = layout["punctuation"]
    tiers = tier_sets(layout, detect_frequencies.TIERS)
    sizes = {}
    for name, table in forward.items():
        counts = dict.fromkeys(CLASSES, 0)
        for u in set(table.values()):
            counts[class_of(name, u, layout, tiers)] += 1
        sizes[name] = counts
    for name, counts in sizes.items():
        gen_tables.check(sum(counts.values()) == len(set(forward[name].values())),
                         f"{name}: the classes do not cover the table")

    weights = {}
    for name, counts in sizes.items():
        row = []
        for cls in CLASSES:
            prior = max(detect_frequencies.SHARES[name].get(cls, 0), SHARE_FLOORS.get(name, {}).get(cls, 0))
            if prior == 0 or counts[cls] == 0:
                gen_tables.check(counts[cls] == 0 or prior == 0,
                                 f"{name}: class {cls} has codes but no prior")
                row.append(INVALID_WEIGHT)
            else:
                row.append(round(1000 * (math.log(prior / counts[cls]) + BACKGROUND)))
        weights[name] = row
    lone = {}
    # A symbol (quotation marks, dashes) that two code sets read from the
    # same bytes says nothing about which of them a text is in, however
    # differently often their texts happened to use it: each symbol's share
    # in a context is the mean of those of the tables that list it there.
    contexts = LONE_CONTEXTS
    gen_tables.check(all(len(listed) == contexts for listed in detect_frequencies.LONE.values()),
                     "the lone characters are not fitted in four contexts")
    pooled = [{} for _ in range(contexts)]
    for name in forward:
        for context, listed in enumerate(detect_frequencies.LONE.get(name, [{}] * contexts)):
            for c, share in listed.items():
                if not is_han(ord(c)) and not HANGUL_FIRST <= ord(c) <= HANGUL_LAST:
                    pooled[context].setdefault(ord(c), []).append(share)
    for name in forward:
        points = set(forward[name].values())
        lone[name] = []
        for context, listed in enumerate(detect_frequencies.LONE.get(name, [{}] * contexts)):
            kept = {ord(c): share for c, share in listed.items() if ord(c) in points}
            rest = 1 - sum(kept.values())
            gen_tables.check(0 < rest < 1, f"{name}: the lone characters' shares do not leave a rest")
            kept = {u: sum(pooled[context][u]) / len(pooled[context][u]) if u in pooled[context] else share
                    for u, share in kept.items()}
            lone[name].append(({u: round(1000 * (math.log(share) + BACKGROUND)) for u, share in sorted(kept.items())},
                               round(1000 * math.log(rest))))
    return {"first_han": first_han, "first_hangul": first_hangul, "punctuation": punctuation,
            "sizes": sizes, "weights": weights, "tiers": tiers, "lone": lone}


def render_bitmap(out, name, words):
    out.append(f"const std::uint64_t {name}[{len(words)}] = {{")
    for start in range(0, len(words), 4):
        out.append("    " + ", ".join(f"0x{w:016X}" for w in words[start:start + 4]) + ",")
    out.append("};")


def render(data):
    out = ["// Generated by tools/gen_detect_tables.py from the library's code tables and the",
           "// fitted frequencies of tools/detect_frequencies.py; do not edit.",
           "//",
           "// Codes per class (distinct code points), which with each class's share of",
           "// running text (tools/detect_frequencies.py) give the weights below:",
           "//",
           "//   table  " + " ".join(f"{c:>16}" for c in CLASSES)]
    for name, counts in data["sizes"].items():
        out.append(f"//   {name:<6} " + " ".join(f"{counts[c]:>16}" for c in CLASSES))
    out += ["", '#include "cjkconv/detect_tables.h"', "", "namespace cjkconv::detect {", ""]
    out.append("// Bit (u - 0x4E00) is set when hanzi u is in GB 2312's first level.")
    render_bitmap(out, "kGbFirstLevelHan", bitmap_words(data["first_han"]["gbk"], HAN_FIRST, HAN_LAST))
    out.append("")
    out.append("// Bit (u - 0x4E00) is set when hanzi u is in Big5's frequent block.")
    render_bitmap(out, "kBig5FrequentHan", bitmap_words(data["first_han"]["big5"], HAN_FIRST, HAN_LAST))
    out.append("")
    tiers = data["tiers"]
    for name in ("gbk", "big5"):
        for tier in range(2):
            out.append(f"// Bit (u - 0x4E00): hanzi u is in tier {tier + 1} of {TABLE_LABELS[name]}'s most frequent")
            out.append("// characters.")
            render_bitmap(out, f"kTierHan{TABLE_LABELS[name]}{tier + 1}",
                          bitmap_words(tiers[name][tier], HAN_FIRST, HAN_LAST))
            out.append("")
    for tier in range(2):
        out.append(f"// Bit (u - 0xAC00): syllable u is in tier {tier + 1} of UHC's most frequent characters.")
        render_bitmap(out, f"kTierHangul{tier + 1}", bitmap_words(tiers["uhc"][tier], HANGUL_FIRST, HANGUL_LAST))
        out.append("")
    out.append("// The other characters of the tiers: code point, then tier (1 or 2), in")
    out.append("// code point order, table by table from kTierOthersStart.")
    others, starts = [], []
    for name in ("gbk", "big5", "uhc"):
        starts.append(len(others))
        in_bitmap = (lambda u: HAN_FIRST <= u <= HAN_LAST) if name != "uhc" else (lambda u: HANGUL_FIRST <= u <= HANGUL_LAST)
        for u in sorted(tiers[name][0] | tiers[name][1]):
            if not in_bitmap(u):
                others.append((u, 1 if u in tiers[name][0] else 2))
    starts.append(len(others))
    out.append(f"const std::uint32_t kTierOthers[{len(others)}] = {{")
    for start in range(0, len(others), 8):
        out.append("    " + ", ".join(f"0x{u:04X}{t}" for u, t in others[start:start + 8]) + ",")
    out.append("};")
    out.append(f"const int kTierOthersStart[kTableCount + 1] = {{{', '.join(str(x) for x in starts)}}};")
    out.append("")
    out.append("// Bit (u - 0xAC00) is set when hangul syllable u is in KS X 1001.")
    render_bitmap(out, "kKsx1001Hangul", bitmap_words(data["first_hangul"], HANGUL_FIRST, HANGUL_LAST))
    out.append("")
    punctuation = data["punctuation"]
    out.append("// Punctuation that GB 2312, Big5 and KS X 1001 all encode, in code point order.")
    out.append(f"const std::uint16_t kSharedPunctuation[{len(punctuation)}] = {{")
    for start in range(0, len(punctuation), 8):
        out.append("    " + ", ".join(f"0x{u:04X}" for u in punctuation[start:start + 8]) + ",")
    out.append("};")
    out.append("")
    out.append("// Thousandths of a nat per character, by class: GB 2312, Big5, UHC.")
    out.append("const ClassWeights kClassWeights[kTableCount] = {")
    for name, row in data["weights"].items():
        out.append(f"    {{{', '.join(str(w) for w in row)}}}, // {name}")
    out.append("};")
    out.append("")
    out.append("// Distinct code points per class and table, as in the comment at the top.")
    out.append("const int kClassSizes[kTableCount][kClassCount] = {")
    for name, counts in data["sizes"].items():
        out.append(f"    {{{', '.join(str(counts[c]) for c in CLASSES)}}}, // {name}")
    out.append("};")
    out.append("")
    out.append(f"const int kInvalidWeight = {INVALID_WEIGHT};")
    out.append("")
    out.append("// After a double-byte character, the next one directly or after spaces:")
    out.append("// Chinese (GB 2312, Big5) and Korean (UHC).")
    for label, key in (("kAdjacentWeight", "adjacent"), ("kSpacedWeight", "spaced")):
        cells = []
        for language in ("chinese", "chinese", "korean"):
            share = ADJACENT_SHARE[language] if key == "adjacent" else 1 - ADJACENT_SHARE[language]
            cells.append(str(round(1000 * math.log(share / 0.5))))
        out.append(f"const int {label}[kTableCount] = {{{', '.join(cells)}}};")
    glued = [str(round(1000 * math.log(GLUED_SHARE[language] / GLUED_BACKGROUND)))
             for language in ("chinese", "chinese", "korean")]
    out.append(f"const int kGluedWeight[kTableCount] = {{{', '.join(glued)}}};")
    out.append("")
    out.append("// Lone characters (ASCII on both sides): the most frequent of each table in")
    out.append("// each context (a letter or digit before it: 2, after it: 1) with their weight,")
    out.append("// in code point order from kLoneStart[table * kLoneContexts + context]; any")
    out.append("// other weighs as its class, plus the log of the share left to it.")
    points, lone_weights, lone_starts, rests = [], [], [], []
    for name in ("gbk", "big5", "uhc"):
        for listed, rest in data["lone"][name]:
            lone_starts.append(len(points))
            for u, w in listed.items():
                points.append(u)
                lone_weights.append(w)
            rests.append(str(rest))
    lone_starts.append(len(points))
    out.append(f"const std::uint16_t kLonePoints[{len(points)}] = {{")
    for start in range(0, len(points), 10):
        out.append("    " + ", ".join(f"0x{u:04X}" for u in points[start:start + 10]) + ",")
    out.append("};")
    out.append(f"const std::int16_t kLoneWeights[{len(points)}] = {{")
    for start in range(0, len(points), 12):
        out.append("    " + ", ".join(str(w) for w in lone_weights[start:start + 12]) + ",")
    out.append("};")
    out.append(f"const int kLoneStart[kTableCount * kLoneContexts + 1] = {{")
    for start in range(0, len(lone_starts), 12):
        out.append("    " + ", ".join(str(x) for x in lone_starts[start:start + 12]) + ",")
    out.append("};")
    out.append(f"const int kLoneRestWeight[kTableCount * kLoneContexts] = {{{', '.join(rests)}}};")
    out.append("")
    out.append("} // namespace cjkconv::detect")
    return "\n".join(out) + "\n"


def foreign_build():
    import detect_frequencies  # fitted to texts by tools/fit_detect_frequencies.py
    data = detect_foreign_model.build(gen_tables.check, detect_frequencies.LETTERS, detect_frequencies.MARK_PAIRS,
                                      detect_frequencies.KANJI, detect_frequencies.KANJI_SHARES)
    data["jis_same"] = jis_same_cells()
    return data


def jis_same_cells():
    """Each JIS X 0208 cell (EUC-JP A1-FE by A1-FE): bit 0 when the library's
    GB 2312 reads its two bytes as the same character as Python's euc_jp
    codec, bit 1 when the library's UHC does (fullwidth letters, and kana,
    Greek and Cyrillic in GB 2312, sit where JIS X 0208 has them)."""
    gb, _ = gen_tables.BUILDERS["gbk"][1]()
    uhc, _ = gen_tables.BUILDERS["uhc"][1]()
    rows = []
    for row in range(94):
        line = []
        for cell in range(94):
            code = (0xA1 + row) << 8 | (0xA1 + cell)
            char = detect_foreign_model.decodes(bytes([0xA1 + row, 0xA1 + cell]), "euc_jp")
            u = ord(char) if char and len(char) == 1 else None
            line.append((1 if u is not None and gb.get(code) == u else 0) |
                        (2 if u is not None and uhc.get(code) == u else 0))
        rows.append(line)
    gen_tables.check(rows[2][0xC1 - 0xA1] == 3, "fullwidth A is not alike in all three")
    return rows


def render_words(out, name, rows, words_per_row):
    out.append(f"const std::uint64_t {name}[{len(rows)}][{words_per_row}] = {{")
    for bits in rows:
        words = [(bits >> (64 * i)) & (2 ** 64 - 1) for i in range(words_per_row)]
        out.append("    {" + ", ".join(f"0x{w:016X}" for w in words) + "},")
    out.append("};")


def render_foreign(data):
    jis, gbk, johab = data["jis"], data["gbk"], data["johab"]
    unicode = data["unicode"]
    out = ["// Generated by tools/gen_detect_tables.py from Python's codecs and the",
           "// assumptions of tools/detect_foreign_model.py; do not edit.",
           "",
           '#include "cjkconv/detect_foreign_tables.h"',
           "",
           "namespace cjkconv::detect {",
           "",
           "// JIS X 0208, row by row (EUC-JP A1-FE by A1-FE): each cell's class,",
           "// " + ", ".join(f"{i} {c}" for i, c in enumerate(detect_foreign_model.JIS_CLASSES)) + ".",
           "const char kJisCells[94][95] = {"]
    for line in jis["cells"]:
        out.append('    "' + "".join(str(c) for c in line) + '",')
    out.append("};")
    out.append("")
    out.append("// JIS X 0208 as kJisCells: 1 where the library's GB 2312 reads the cell's")
    out.append("// bytes as the same character, 2 where its UHC does, 3 both, 0 neither.")
    out.append("const char kJisSameCells[94][95] = {")
    for line in data["jis_same"]:
        out.append('    "' + "".join(str(c) for c in line) + '",')
    out.append("};")
    out.append("")
    out.append("// Thousandths of a nat per character of each class; codes per class:")
    out.append("// " + ", ".join(f"{c} {jis['sizes'][c]}" for c in detect_foreign_model.JIS_CLASSES) + ".")
    out.append(f"const int kJisWeights[kJisClassCount] = {{{', '.join(str(w) for w in jis['weights'])}}};")
    out.append("")
    out.append(f"// Bit (trail - 0x40) of row (lead - 0x81): a pair GBK has and GB 2312 lacks ({gbk['count']}).")
    render_words(out, "kGbkExtension", gbk["rows"], 3)
    out.append(f"const int kGbkExtensionWeight = {gbk['extension_weight']};")
    out.append(f"const int kFourByteWeight = {gbk['four_byte_weight']};")
    out.append("")
    out.append("// Bit (trail - 0x31) of row (lead - 0xD8): a Johab symbol or hanja.")
    render_words(out, "kJohabSymbols", johab["rows"], 4)
    out.append("")
    out.append("// Per byte 0x80-0xFF of each code page (its character's share of text in")
    out.append("// the script, tools/detect_frequencies.py); then the weight of such a byte")
    out.append("// after any other byte and after one of them.")
    out.append("const int kSingleByteWeights[kSingleByteCount][128] = {")
    for page in data["single_byte"]:
        out.append(f"    {{ // {page['name']} ({page['codec']}), {page['sizes']['script']}, "
                   f"{page['sizes']['defined']} defined")
        for start in range(0, 128, 16):
            out.append("        " + ", ".join(str(w) for w in page["weights"][start:start + 16]) + ",")
        out.append("    },")
    out.append("};")
    out.append("const int kRunWeights[kSingleByteCount][2] = {")
    for page in data["single_byte"]:
        out.append(f"    {{{page['run'][0]}, {page['run'][1]}}}, // {page['name']}")
    out.append("};")
    out.append("// Bit (byte - 0x80): a combining mark, which follows another byte of the page.")
    out.append("const std::uint64_t kSingleByteMarks[kSingleByteCount][2] = {")
    for page in data["single_byte"]:
        words = [page["marks"] & (2 ** 64 - 1), page["marks"] >> 64]
        out.append("    {" + ", ".join(f"0x{w:016X}" for w in words) + f"}}, // {page['name']}")
    out.append("};")
    out.append("// The pairs of marks (first << 8 | second) each page's text has in a row, in")
    out.append("// order, page by page from kMarkPairsStart.")
    pairs, starts = [], []
    for page in data["single_byte"]:
        starts.append(len(pairs))
        pairs += page["mark_pairs"]
    starts.append(len(pairs))
    out.append(f"const std::uint16_t kMarkPairs[{max(len(pairs), 1)}] = {{")
    for start in range(0, len(pairs), 10):
        out.append("    " + ", ".join(f"0x{p:04X}" for p in pairs[start:start + 10]) + ",")
    out.append("};")
    out.append(f"const int kMarkPairsStart[kSingleByteCount + 1] = {{{', '.join(str(s) for s in starts)}}};")
    out.append("")
    out.append("// Per character of each Unicode class, before its bytes count:")
    out.append("// " + ", ".join(unicode["classes"]) + ".")
    out.append(f"const int kUnicodeClassWeights[kUnicodeClassCount] = {{{', '.join(str(w) for w in unicode['weights'])}}};")
    out.append(f"const int kHighByteWeight = {unicode['high_byte']};")
    out.append(f"const int kAnyByteWeight = {unicode['any_byte']};")
    out.append(f"const int kByteOrderMarkWeight = {unicode['bom']};")
    out.append("")
    out.append("} // namespace cjkconv::detect")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    default_dir = os.path.join(HERE, os.pardir, "src", "cjkconv")
    parser.add_argument("--output-dir", default=default_dir,
                        help="where to write the two files (default: src/cjkconv/)")
    args = parser.parse_args()
    try:
        files = {"detect_tables.cpp": render(build()),
                 "detect_foreign_tables.cpp": render_foreign(foreign_build())}
    except gen_tables.TableError as error:
        print(f"gen_detect_tables.py: {error}", file=sys.stderr)
        return 1
    os.makedirs(args.output_dir, exist_ok=True)
    for name, text in files.items():
        with open(os.path.join(args.output_dir, name), "w", encoding="ascii", newline="\n") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
