#!/usr/bin/env python3
"""Fit the character frequencies of cjkconv's encoding detector.

Counts the double-byte characters of texts in GB 2312, Big5 and UHC, on
the tuning blocks only (tools/measure_detect.py measures on the others),
and writes tools/detect_frequencies.py: for each table its most frequent
characters in two tiers (those that make up the first half of all, then
those up to nine tenths), and the share of running text of each class of
tools/gen_detect_tables.py; and the letters of the scripts of the
single-byte code pages the detector recognises (Cyrillic, Greek, Western
European), from the same catalogs; and the most frequent kanji of Japanese
text in two tiers, from the tuning blocks of the ja catalogs and this
machine's Japanese manual pages (which nothing measures).  That file is
committed, so the build needs none of these texts; run this again only to
fit anew:

    python3 tools/fit_detect_frequencies.py --ours ../shared/corpus --catalogs

Each source counts equally, however long: the prose of the corpus, its
mostly-English help texts and the translations of this machine's programs
(gettext catalogs, /usr/share/locale) are three ways text looks.
"""

import argparse
import glob
import os
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
import measure_detect  # noqa: E402

# Our encodings, their codec, and which texts of each source are in them.
TABLES = {
    "gbk": ("gb2312", ["zh-gb2312.txt", "mixed-gb2312.txt"], "zh_CN"),
    "big5": ("cp950", ["zh-big5.txt", "mixed-big5.txt"], "zh_TW"),
    "uhc": ("cp949", ["ko-uhc.txt", "mixed-uhc.txt"], "ko"),
}
TIER1_COVERAGE, TIER2_COVERAGE = 0.5, 0.9
# A character with ASCII (or a line's end) on both sides: in mostly-English
# text that is typographic punctuation and one-word translations, not the
# hanzi of running prose.  Which of them it is depends on whether a letter
# or digit touches it before and after: an apostrophe has letters on both
# sides, an opening quotation mark one after it, an ellipsis or a one-word
# translation usually neither.  In each of these four contexts the most
# frequent lone characters, up to this share of all, are weighed by their
# own share of the lone characters of that context.
LONE_COVERAGE = 0.9
# A source has few lone characters in some contexts (Korean prose seldom
# puts a letter after one): its shares there are drawn toward its shares in
# any context, as if it had this many more of them in each context.
LONE_CONTEXT_PRIOR = 20
LONE_CONTEXTS = 4
# The scripts of the single-byte code pages that the detector recognises,
# from the catalogs of these languages: each character's share of the
# non-ASCII characters, and how often one follows another.
SCRIPTS = {"cyrillic": ["ru", "uk", "bg"], "greek": ["el"], "western": ["de", "fr", "es", "pt", "it"],
           "thai": ["th"]}
LETTER_FLOOR = 1e-5
# Two combining marks in a row (Thai's vowel above or below, then its tone
# mark) that the script's text has at least this often: any other pair of
# marks is none of its text.
MARK_PAIR_FLOOR = 2
# Japanese: kanji are counted in the tuning blocks of the catalogs of this
# language and in every manual page under MANUALS (troff source: only the
# kanji count, so its markup is no matter).
JAPANESE = "ja"
MANUALS = "/usr/share/man/ja"
OUTPUT = os.path.join(HERE, "detect_frequencies.py")


def is_alnum(ch):
    return ch.isascii() and ch.isalnum()


def lone_context(before, after):
    """0-3: whether an ASCII letter or digit is right before (2) and right
    after (1), as src/cjkconv/detect_evidence.cpp numbers them."""
    return 2 * is_alnum(before) + is_alnum(after)


def count(characters, codec):
    """(counts of every character above ASCII, counts of the lone ones in
    each context)."""
    counts, lone = {}, [{} for _ in range(LONE_CONTEXTS)]
    for line in measure_detect.encodable_lines(measure_detect.part_of(characters, "tune"), codec).splitlines():
        for i, ch in enumerate(line):
            if ord(ch) >= 0x80:
                counts[ch] = counts.get(ch, 0) + 1
                if (i == 0 or ord(line[i - 1]) < 0x80) and (i + 1 == len(line) or ord(line[i + 1]) < 0x80):
                    context = lone_context(line[i - 1] if i > 0 else "\n", line[i + 1] if i + 1 < len(line) else "\n")
                    lone[context][ch] = lone[context].get(ch, 0) + 1
    return counts, lone


def lone_shares(lone):
    """A source's share of each lone character in each context, drawn
    toward its shares in any context (LONE_CONTEXT_PRIOR)."""
    overall = {}
    for by_character in lone:
        for ch, n in by_character.items():
            overall[ch] = overall.get(ch, 0) + n
    total = sum(overall.values())
    if total == 0:
        return [{} for _ in lone]
    shares = []
    for by_character in lone:
        n_context = sum(by_character.values())
        shares.append({ch: (by_character.get(ch, 0) + LONE_CONTEXT_PRIOR * n / total)
                       / (n_context + LONE_CONTEXT_PRIOR) for ch, n in overall.items()})
    return shares


def sources(args, codec, files, language):
    """(name, counts) of each text of one table."""
    out = []
    for folder in args.ours:
        for name in files:
            path = os.path.join(folder, name)
            if os.path.exists(path):
                with open(path, "rb") as f:
                    out.append((name, count(f.read().decode(codec), codec)))
    if args.catalogs:
        text = measure_detect.catalog_text(args.catalogs, language)
        if text:
            out.append((f"{language} messages", count(text, codec)))
    return out


def fit(args):
    import gen_detect_tables
    layout = gen_detect_tables.structure()
    tiers, shares, names, lones = {}, {}, {}, {}
    for table, (codec, files, language) in TABLES.items():
        texts = sources(args, codec, files, language)
        if not texts:
            raise SystemExit(f"fit_detect_frequencies.py: no text for {table}")
        names[table] = [name for name, _ in texts]
        points = set(layout["forward"][table].values())
        frequency = {}
        lone_frequency = [{} for _ in range(LONE_CONTEXTS)]
        for _, (counts, lone) in texts:
            total = sum(counts.values())
            for ch, n in counts.items():
                if ord(ch) in points:
                    frequency[ch] = frequency.get(ch, 0) + n / total / len(texts)
            for context, context_shares in enumerate(lone_shares(lone)):
                for ch, share in context_shares.items():
                    if ord(ch) in points:
                        lone_frequency[context][ch] = lone_frequency[context].get(ch, 0) + share / len(texts)
        lones[table] = []
        for by_character in lone_frequency:
            lone_mass = sum(by_character.values())
            kept, covered = {}, 0
            for ch in sorted(by_character, key=lambda ch: (-by_character[ch], ord(ch))):
                if covered >= LONE_COVERAGE * lone_mass:
                    break
                kept[ch] = by_character[ch] / lone_mass
                covered += by_character[ch]
            lones[table].append(kept)
        ranked = sorted(frequency, key=lambda ch: (-frequency[ch], ord(ch)))
        mass = sum(frequency.values())
        first, second, covered = [], [], 0
        for ch in ranked:
            (first if covered < TIER1_COVERAGE * mass else second).append(ch)
            covered += frequency[ch]
            if covered >= TIER2_COVERAGE * mass:
                break
        tiers[table] = ("".join(first), "".join(second))
        sets = gen_detect_tables.tier_sets(layout, tiers)
        by_class = dict.fromkeys(gen_detect_tables.CLASSES, 0.0)
        for ch, share in frequency.items():
            by_class[gen_detect_tables.class_of(table, ord(ch), layout, sets)] += share / mass
        shares[table] = by_class
    return tiers, shares, names, lones


def fit_scripts(args):
    """Per script: ({character: share}, share of them right after another)."""
    out, pairs = {}, {}
    if not args.catalogs:
        return out, pairs
    for script, languages in SCRIPTS.items():
        frequency, runs, texts = {}, 0.0, 0
        mark_pairs = {}
        for language in languages:
            text = measure_detect.part_of(measure_detect.catalog_text(args.catalogs, language), "tune")
            counts, after, total = {}, 0, 0
            previous = " "
            for ch in text:
                if ord(ch) >= 0x80:
                    counts[ch] = counts.get(ch, 0) + 1
                    total += 1
                    after += ord(previous) >= 0x80
                    if unicodedata.category(ch) == "Mn" and unicodedata.category(previous) == "Mn":
                        mark_pairs[previous + ch] = mark_pairs.get(previous + ch, 0) + 1
                previous = ch
            if total == 0:
                continue
            texts += 1
            runs += after / total
            for ch, n in counts.items():
                frequency[ch] = frequency.get(ch, 0) + n / total
        if texts == 0:
            continue
        letters = {ch: share / texts for ch, share in frequency.items() if share / texts >= LETTER_FLOOR}
        out[script] = (letters, runs / texts)
        pairs[script] = sorted(pair for pair, n in mark_pairs.items() if n >= MARK_PAIR_FLOOR)
    return out, pairs


def jis_kanji(ch):
    """A kanji that JIS X 0208 has (two bytes of EUC-JP)."""
    if not 0x4E00 <= ord(ch) <= 0x9FFF:
        return False
    try:
        return len(ch.encode("euc_jp")) == 2
    except UnicodeEncodeError:
        return False


def manual_pages(folder):
    import gzip
    out = []
    for path in sorted(glob.glob(os.path.join(folder, "man*", "*"))):
        opener = gzip.open if path.endswith(".gz") else open
        try:
            with opener(path, "rb") as f:
                out.append(f.read().decode("utf-8", errors="ignore"))
        except OSError:
            continue
    return "".join(out)


def fit_kanji(args):
    """(the two tiers of Japanese text's most frequent kanji, each tier's
    share of its kanji, the names of the sources)."""
    texts = []
    if args.catalogs:
        texts.append((f"{JAPANESE} messages",
                      measure_detect.part_of(measure_detect.catalog_text(args.catalogs, JAPANESE), "tune")))
    if args.manuals and os.path.isdir(args.manuals):
        texts.append((f"{args.manuals} manual pages", manual_pages(args.manuals)))
    frequency, names = {}, []
    for name, text in texts:
        counts = {}
        for ch in text:
            if jis_kanji(ch):
                counts[ch] = counts.get(ch, 0) + 1
        total = sum(counts.values())
        if total == 0:
            continue
        names.append(name)
        for ch, n in counts.items():
            frequency[ch] = frequency.get(ch, 0) + n / total
    if not names:
        return None
    mass = sum(frequency.values())
    first, second, covered = [], [], 0
    for ch in sorted(frequency, key=lambda ch: (-frequency[ch], ord(ch))):
        (first if covered < TIER1_COVERAGE * mass else second).append(ch)
        covered += frequency[ch]
        if covered >= TIER2_COVERAGE * mass:
            break
    shares = tuple(sum(frequency[ch] for ch in tier) / mass for tier in (first, second))
    return ("".join(first), "".join(second)), shares, names


def render(tiers, shares, names, lones, scripts, mark_pairs, kanji):
    out = ['"""Generated by tools/fit_detect_frequencies.py from the tuning blocks of',
           "the texts below; do not edit.",
           "",
           "TIERS: each table's most frequent characters, most frequent first, in",
           "two tiers.  SHARES: each class's share of the double-byte characters of",
           "those texts, classes as tools/gen_detect_tables.py has them, a class",
           "with codes but none in the texts given a share as if it had one in a",
           'million.',
           "",
           "Texts:"]
    for table, texts in names.items():
        out.append(f"  {table}: " + ", ".join(texts))
    out += ['"""', "", "TIERS = {"]
    for table, (first, second) in tiers.items():
        out.append(f"    {table!r}: (")
        for part in (first, second):
            for start in range(0, len(part), 60):
                out.append(f"        {part[start:start + 60]!r}")
            out.append("        ,")
        out.append("    ),")
    out += ["}", "", "SHARES = {"]
    for table, by_class in shares.items():
        cells = ", ".join(f"{cls!r}: {max(share, 1e-6):.3g}" for cls, share in by_class.items())
        out.append(f"    {table!r}: {{{cells}}},")
    out.append("}")
    out += ["", "# Each table's most frequent lone characters (ASCII or a line's end on",
            "# both sides) in each context (no letter or digit beside it; one after it;",
            "# one before it; one on both sides), up to " + f"{LONE_COVERAGE:g}" + " of all, with their share",
            "# of the lone characters of that context.",
            "LONE = {"]
    for table, contexts in lones.items():
        out.append(f"    {table!r}: [")
        for kept in contexts:
            out.append("        {")
            ranked = list(kept)
            for start in range(0, len(ranked), 6):
                out.append("            " + " ".join(f"{ch!r}: {kept[ch]:.3g}," for ch in ranked[start:start + 6]))
            out.append("        },")
        out.append("    ],")
    out.append("}")
    out += ["", "# The scripts of single-byte code pages: each character's share of the",
            "# non-ASCII characters of the catalogs of " +
            "; ".join(f"{s} ({', '.join(l)})" for s, l in SCRIPTS.items()) + ",",
            f"# those of at least {LETTER_FLOOR:g}; and the share of them right after another.",
            "LETTERS = {"]
    for script, (letters, run) in scripts.items():
        out.append(f"    {script!r}: ({{")
        ranked = sorted(letters, key=lambda ch: (-letters[ch], ord(ch)))
        for start in range(0, len(ranked), 6):
            out.append("        " + " ".join(f"{ch!r}: {letters[ch]:.3g}," for ch in ranked[start:start + 6]))
        out.append(f"    }}, {run:.3g}),")
    out.append("}")
    if kanji is not None:
        (first, second), (first_share, second_share), sources = kanji
        out += ["", "# Japanese text's most frequent kanji (those JIS X 0208 has), most frequent",
                "# first, in two tiers as TIERS, and each tier's share of the kanji of",
                "# " + ", ".join(sources) + ", each counting equally.",
                "KANJI = ("]
        for part in (first, second):
            for start in range(0, len(part), 60):
                out.append(f"    {part[start:start + 60]!r}")
            out.append("    ,")
        out.append(")")
        out.append(f"KANJI_SHARES = ({first_share:.3g}, {second_share:.3g})")
    out += ["", f"# Pairs of combining marks that each script's text has in a row, {MARK_PAIR_FLOOR} times or more.",
            "MARK_PAIRS = {"]
    for script, pairs in mark_pairs.items():
        out.append(f"    {script!r}: {pairs!r},")
    out.append("}")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ours", action="append", default=[], metavar="FOLDER",
                        help="a folder of texts in the five encodings, as measure_detect.py takes")
    parser.add_argument("--catalogs", nargs="?", const="/usr/share/locale", metavar="DIR",
                        help="gettext catalogs (default /usr/share/locale)")
    parser.add_argument("--manuals", default=MANUALS, metavar="DIR",
                        help=f"Japanese manual pages (default {MANUALS}; '' for none)")
    args = parser.parse_args()
    tiers, shares, names, lones = fit(args)
    scripts, mark_pairs = fit_scripts(args)
    with open(OUTPUT, "w", encoding="utf-8", newline="\n") as f:
        f.write(render(tiers, shares, names, lones, scripts, mark_pairs, fit_kanji(args)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
