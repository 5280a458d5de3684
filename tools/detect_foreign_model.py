"""The shapes of the encodings that cjkconv's detector recognises as none of
its own, for tools/gen_detect_tables.py.

Each shape is the layout of an encoding, taken from Python's codecs (which
codes exist and what they are), and how often each kind of character turns
up in running text of it: a written-down assumption (the *_SHARES and
UNICODE_CLASSES below) or, for the letters of single-byte code pages, the
frequencies fitted to translation catalogs (tools/detect_frequencies.py).
From them come weights in the detector's unit: thousandths of a nat,
against a text of random bytes.
"""

import math
import unicodedata

# Thousandths of a nat for a code that the encoding lacks: far below every
# class, as for the detector's own readings.
INVALID_WEIGHT = -20000


def weight(share, size, background):
    """Log-likelihood ratio, in thousandths of a nat, of one character of a
    class of `size` codes that make up `share` of running text, against
    `background` equally likely random codes."""
    return round(1000 * (math.log(share / size) + math.log(background)))


def decodes(data, codec):
    try:
        return data.decode(codec)
    except UnicodeDecodeError:
        return None


def is_han(u):
    return 0x4E00 <= u <= 0x9FFF or 0x3400 <= u <= 0x4DBF or 0xF900 <= u <= 0xFAFF


# --- JIS X 0208: EUC-JP and Shift_JIS -------------------------------------
#
# The cells of JIS X 0208 (94 rows of 94), each marked with its class, as
# Python's euc_jp codec reads them.  Japanese text is about two fifths
# hiragana (particles and endings), one tenth katakana (loanwords), one
# third kanji almost all of the first level (rows 16-47, the characters of
# common use), and punctuation (a few marks of row 1, JIS_PUNCTUATION).
# Its kanji are few and frequent: the fitted tiers of Japanese text's most
# frequent kanji (KANJI in tools/detect_frequencies.py, half of its kanji,
# then up to nine tenths) are classes of their own, weighed by their fitted
# shares, so that hanzi of a Chinese text, which EUC-JP reads as kanji
# scattered over the whole table, are no longer Japanese as likely as
# Japanese's own.  The tiers were fitted to manuals and messages: prose and
# names use more kanji, so those beyond the tiers are taken to make up at
# least KANJI_BEYOND_TIERS of the kanji.  The second level (rows 48-84)
# holds the kanji of names and old texts: under one in a thousand of the
# kanji of the fitted texts, taken to be about one in a hundred of any
# Japanese text's (SECOND_KANJI_SHARE of the text); where Chinese text read
# as EUC-JP falls on them a great deal (GB 2312's second level, and the
# last rows of its first, are JIS X 0208's second level).
# Classes that are no cell of the table (half-width katakana and the rare
# forms) come last, so that a cell's class is one digit.  Half-width
# katakana are two bytes in EUC-JP (8E and one) but one in Shift_JIS,
# weighed there against one random byte.
JIS_CLASSES = ["invalid", "hiragana", "katakana", "first_kanji", "second_kanji", "punctuation",
               "alnum", "other_symbol", "kanji_tier1", "kanji_tier2", "halfwidth_kana", "rare",
               "halfwidth_kana_byte"]
JIS_SHARES = {"hiragana": 0.40, "katakana": 0.12, "punctuation": 0.10, "alnum": 0.01,
              "other_symbol": 0.015, "halfwidth_kana": 0.003, "rare": 0.002}
KANJI_SHARE = 0.35
SECOND_KANJI_SHARE = 0.004
KANJI_BEYOND_TIERS = 0.25
# Codes counted as "rare": JIS X 0212 in EUC-JP (8F plus two bytes), the
# user-defined and IBM rows of Shift_JIS (F0-FC): too many to count one by
# one, so they count as a block this large.
JIS_RARE_SIZE = 94 * 94


# The punctuation of Japanese text: all but these of row 1 are symbols
# seldom seen.
JIS_PUNCTUATION = "、。「」『』（）【】〜…"


def jis_class(row, char, tiers):
    u = ord(char)
    if 0x3041 <= u <= 0x309F:
        return "hiragana"
    if 0x30A0 <= u <= 0x30FF:
        return "katakana"
    if is_han(u):
        if char in tiers[0]:
            return "kanji_tier1"
        if char in tiers[1]:
            return "kanji_tier2"
        return "first_kanji" if row < 47 else "second_kanji"
    if char in JIS_PUNCTUATION:
        return "punctuation"
    if row == 2:
        return "alnum"
    return "other_symbol"


def jis_shares(tier_shares):
    """Each class's share of Japanese text: the kanji's split among the
    tiers as fitted, but for the floor of those beyond them."""
    beyond = max(1 - sum(tier_shares), KANJI_BEYOND_TIERS)
    shares = dict(JIS_SHARES)
    scale = KANJI_SHARE * (1 - beyond) / sum(tier_shares)
    shares["kanji_tier1"], shares["kanji_tier2"] = (scale * share for share in tier_shares)
    shares["first_kanji"] = KANJI_SHARE * beyond - SECOND_KANJI_SHARE
    shares["second_kanji"] = SECOND_KANJI_SHARE
    return shares


def build_jis(kanji, kanji_shares):
    tiers = (set(kanji[0]), set(kanji[1]))
    cells = []
    for row in range(94):
        line = []
        for cell in range(94):
            char = decodes(bytes([0xA1 + row, 0xA1 + cell]), "euc_jp")
            line.append(JIS_CLASSES.index(jis_class(row, char, tiers)) if char and len(char) == 1 else 0)
        cells.append(line)
    sizes = dict.fromkeys(JIS_CLASSES, 0)
    for line in cells:
        for cls in line:
            sizes[JIS_CLASSES[cls]] += 1
    sizes["halfwidth_kana"] = sizes["halfwidth_kana_byte"] = 63
    sizes["rare"] = JIS_RARE_SIZE
    shares = jis_shares(kanji_shares)
    shares["halfwidth_kana_byte"] = shares["halfwidth_kana"]
    weights = []
    for cls in JIS_CLASSES:
        background = 128 if cls == "halfwidth_kana_byte" else 128 * 128
        weights.append(INVALID_WEIGHT if cls == "invalid" else weight(shares[cls], sizes[cls], background))
    return {"cells": cells, "sizes": sizes, "weights": weights}


# --- GBK and GB 18030 beyond GB 2312 ---------------------------------------
#
# Pairs that GBK has and GB 2312 lacks: traditional and rarer hanzi, a few
# symbols.  Text that needs GBK at all uses them often: a traditional text
# in GBK is nearly all such pairs, a simplified one a few in a hundred.
GBK_EXTENSION_SHARE = 0.10
# GB 18030's four-byte forms (81-FE, 30-39, 81-FE, 30-39): everything GBK
# lacks, hangul, kana of other forms, the rarer hanzi, emoji.
FOUR_BYTE_SHARE = 0.05
FOUR_BYTE_SIZE = 39420 + 0x100000


def build_gbk():
    rows = []
    count = 0
    for lead in range(0x81, 0xFF):
        bits = 0
        for trail in range(0x40, 0xFF):
            pair = bytes([lead, trail])
            if decodes(pair, "gbk") is not None and decodes(pair, "gb2312") is None:
                bits |= 1 << (trail - 0x40)
                count += 1
        rows.append(bits)
    return {"rows": rows, "count": count,
            "extension_weight": weight(GBK_EXTENSION_SHARE, count, 128 * 128),
            # A four-byte form holds two digits, which random text has too.
            "four_byte_weight": weight(FOUR_BYTE_SHARE, FOUR_BYTE_SIZE, 128 * 128)}


# --- Johab ------------------------------------------------------------------
#
# Hangul syllables are bit fields (1, 5 bits initial, 5 medial, 5 final),
# read by the detector itself and weighed as UHC's hangul; symbols and hanja
# (leads D8-F9) are KS X 1001's rearranged, weighed as UHC's.
JOHAB_MEDIALS = [3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 18, 19, 20, 21, 22, 23, 26, 27, 28, 29]
JOHAB_FINALS = [1] + list(range(2, 18)) + list(range(19, 30))


def johab_syllable(code):
    initial, medial, final = (code >> 10) & 31, (code >> 5) & 31, code & 31
    if not 2 <= initial <= 20 or medial not in JOHAB_MEDIALS or final not in JOHAB_FINALS:
        return None
    return 0xAC00 + ((initial - 2) * 21 + JOHAB_MEDIALS.index(medial)) * 28 + JOHAB_FINALS.index(final)


def build_johab(check):
    """Validity bitmaps of the non-hangul area (leads D8-F9, trails 31-FE),
    and a check that the bit fields above read every syllable as the codec
    does."""
    syllables = 0
    for lead in range(0x84, 0xD4):
        for trail in range(0x41, 0xFF):
            code = lead << 8 | trail
            char = decodes(bytes([lead, trail]), "johab")
            mine = johab_syllable(code)
            if mine is not None:
                check(char is not None and ord(char) == mine,
                      f"johab: {code:04X} is {char!r}, the bit fields say U+{mine:04X}")
                syllables += 1
    check(syllables == 11172, f"johab: {syllables} syllables, expected 11172")
    rows = []
    for lead in range(0xD8, 0xFA):
        bits = 0
        for trail in range(0x31, 0xFF):
            if decodes(bytes([lead, trail]), "johab") is not None:
                bits |= 1 << (trail - 0x31)
        rows.append(bits)
    return {"rows": rows}


# --- Single-byte code pages --------------------------------------------------
#
# Letters of other scripts in the upper half.  Each byte of a code page is
# weighed by the share of its character among the non-ASCII characters of
# text in the script (fitted to translation catalogs, LETTERS in
# tools/detect_frequencies.py), a character seen less often (or never) as
# if seen as often as the least of them (LETTER_FLOOR for a letter); what
# the code page does not define, or
# defines as a control, is invalid.  Each such byte also weighs how often
# one follows another in that text: words of Cyrillic or Greek are whole
# runs of them, Western European text has one accented letter among ASCII
# ones.  A combining mark (Thai's vowels above and below a consonant, its
# tone marks) follows a letter, or one of the pairs of marks the script's
# text has (MARK_PAIRS): after ASCII or any other mark it is no text of the
# page.
# A letter of the code page is taken to be at least this common: the
# script's text is pooled from several languages, each with letters the
# others lack.
LETTER_FLOOR = 1e-3
SINGLE_BYTE = [
    # name, codec, script
    ("windows_1251", "cp1251", "cyrillic"),
    ("koi8_r", "koi8_r", "cyrillic"),
    ("iso_8859_7", "iso8859_7", "greek"),
    ("windows_1252", "cp1252", "western"),
    ("windows_874", "cp874", "thai"),
]


def byte_character(data, codec):
    char = decodes(data, codec)
    if char is None or len(char) != 1 or unicodedata.category(char) in ("Cc", "Cn", "Cs"):
        return None
    return char


def build_single_byte(letters, mark_pairs):
    pages = []
    for name, codec, script in SINGLE_BYTE:
        shares, run = letters[script]
        floor = min(shares.values())
        row, defined, marks = [], 0, 0
        for b in range(0x80, 0x100):
            char = byte_character(bytes([b]), codec)
            if char is None:
                row.append(INVALID_WEIGHT)
                continue
            defined += 1
            if unicodedata.category(char) == "Mn":
                marks |= 1 << (b - 0x80)
            least = LETTER_FLOOR if unicodedata.category(char).startswith("L") else floor
            row.append(weight(max(shares.get(char, 0), least), 1, 128))
        run_weights = (round(1000 * math.log((1 - run) / 0.5)), round(1000 * math.log(run / 0.5)))
        pairs = sorted(int.from_bytes(pair.encode(codec), "big") for pair in mark_pairs.get(script, [])
                       if len(pair.encode(codec, errors="ignore")) == 2)
        pages.append({"name": name, "codec": codec, "weights": row, "run": run_weights, "marks": marks,
                      "mark_pairs": pairs,
                      "sizes": {"script": script, "defined": defined}})
    return pages


# --- UTF-16 and UTF-8 --------------------------------------------------------
#
# The characters of a text in a Unicode form, by block.  Classes are the
# detector's (detect_evidence.cpp); the shares are assumptions for text of
# any one script, so the sizes are the letters a script has in use (a text
# of Russian has the 66 of its alphabet, not all of Cyrillic's 256), where
# the block holds more.  A form that is no legacy code needs no more than
# the order of magnitude.
UNICODE_CLASSES = [
    # name, size, share
    ("ascii_text", 98, 0.30),          # tab, line feed, return, space to '~'
    ("latin", 100, 0.15),              # U+00A0-U+024F: Western Europe's letters, mostly
    ("other_alphabet", 300, 0.15),     # Greek to Armenian, Hebrew, Arabic, Thai
    ("kana", 0x100 - 0x41, 0.08),       # U+3041-U+30FF
    ("cjk_punctuation", 0x40 + 0xF0, 0.05),  # U+3000-U+303F, U+FF00-U+FFEF
    ("common_han", 7000, 0.30),         # GB 2312 first level or Big5 frequent block
    ("other_han", 0x5200 + 0x1A00 + 0x200 - 7000, 0.02),
    ("ks_hangul", 2350, 0.14),          # KS X 1001's syllables
    ("other_hangul", 11172 - 2350, 0.001),
    ("general_punctuation", 0x70, 0.05),  # U+2000-U+206F
    ("supplementary", 0x100000, 0.001),   # a surrogate pair, or a four-byte form
    ("other", 0x10000 - 0x5000, 0.005),   # the rest of the BMP
]
UTF16_BOM_WEIGHT = 10000


def build_unicode():
    """Each class's weight before the bytes it takes are counted: the
    detector adds the weight of each byte against random ones (one of 128
    with the high bit set for UTF-8, one of 256 for UTF-16)."""
    return {"classes": [c[0] for c in UNICODE_CLASSES],
            "weights": [round(1000 * math.log(share / size)) for _, size, share in UNICODE_CLASSES],
            "high_byte": round(1000 * math.log(128)), "any_byte": round(1000 * math.log(256)),
            "bom": UTF16_BOM_WEIGHT}


def build(check, letters, mark_pairs, kanji, kanji_shares):
    return {"jis": build_jis(kanji, kanji_shares), "gbk": build_gbk(), "johab": build_johab(check),
            "single_byte": build_single_byte(letters, mark_pairs), "unicode": build_unicode()}
