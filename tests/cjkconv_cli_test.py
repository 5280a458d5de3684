#!/usr/bin/env python3
"""cjkconv through its command line: tables of cases, each run with its
input on standard input and checked for status, output and message, then
the cases with files: replacing a file in place (with bad input, a full
disk, a signal, a symbolic link), several inputs, and messages.  Expected
texts come from Python's codecs, which agree with our tables on every
character used here and replace ill-formed UTF-8 by maximal subparts.

    cjkconv_cli_test.py CJKCONV SAMPLES_DIR FAULT_SHIM
"""

import os
import random
import select
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

from emulation import command
CJKCONV, SAMPLES, SHIM = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]


def sample(name):
    with open(os.path.join(SAMPLES, name), "rb") as f:
        return f.read()


TEXT = {stem: sample(f"{stem}.utf-8.txt").decode("utf-8")
        for stem in ("zh-hans", "zh-hans-hz", "zh-hant", "ko")}

GB, HZ, BIG5, UHC = (sample("zh-hans.gb2312.txt"), sample("zh-hans-hz.hz.txt"),
                     sample("zh-hant.big5.txt"), sample("ko.uhc.txt"))


def utf8(stem):
    return TEXT[stem].encode("utf-8")


def big_text():
    """About 1 MB of every sample, shifted by growing runs of ASCII so
    that characters, pairs and escapes fall across every buffer boundary."""
    parts = []
    for i in range(6000):
        parts.append("x" * (i % 7))
        parts.append(TEXT[("zh-hans", "zh-hans-hz", "zh-hant", "ko")[i % 4]])
    return "".join(parts)


BIG = big_text()
BIG_SIMPLIFIED = "".join(("y" * (i % 5)) + TEXT["zh-hans-hz"] for i in range(8000))

# name, arguments, standard input, expected output, expected status,
# text the message must hold (None: no message at all)
CASES = [
    # each encoding both ways
    ("gb2312 to utf-8", ["-f", "gb2312", "-t", "utf-8"], GB, utf8("zh-hans"), 0, None),
    ("utf-8 to gb2312", ["-f", "utf-8", "-t", "gb2312"], utf8("zh-hans"), GB, 0, None),
    ("hz to utf-8", ["-f", "hz", "-t", "utf-8"], HZ, utf8("zh-hans-hz"), 0, None),
    ("utf-8 to gb2312 is plain EUC-CN, not HZ", ["-f", "utf-8", "-t", "gb2312"],
     utf8("zh-hans-hz"), TEXT["zh-hans-hz"].encode("gb2312"), 0, None),
    ("big5 to utf-8", ["-f", "big5", "-t", "utf-8"], BIG5, utf8("zh-hant"), 0, None),
    ("utf-8 to big5", ["-f", "utf-8", "-t", "big5"], utf8("zh-hant"), BIG5, 0, None),
    ("uhc to utf-8", ["-f", "uhc", "-t", "utf-8"], UHC, utf8("ko"), 0, None),
    ("utf-8 to uhc", ["-f", "utf-8", "-t", "uhc"], utf8("ko"), UHC, 0, None),
    # aliases, in any case
    ("EUC-CN", ["-f", "EUC-CN", "-t", "UTF-8"], GB, utf8("zh-hans"), 0, None),
    ("Cp950", ["-f", "Cp950", "-t", "utf8"], BIG5, utf8("zh-hant"), 0, None),
    ("CP949", ["-fCP949", "-tUtf-8"], UHC, utf8("ko"), 0, None),
    ("Big5 and UHC upper case", ["-t", "UHC", "-f", "Utf8"], utf8("ko"), UHC, 0, None),
    ("utf-8 is the default", ["-f", "big5"], BIG5, utf8("zh-hant"), 0, None),
    ("utf-8 to utf-8 copies valid text", [], utf8("ko"), utf8("ko"), 0, None),
    ("utf-8 to utf-8 checks", [], b"any \x80 bytes", b"any ", 1,
     "standard input: invalid UTF-8 at offset 4 (byte 80)"),
    ("big5 passed off as utf-8", ["-t", "utf-8"], BIG5, b"", 1, "invalid UTF-8 at offset 0"),
    # legacy to legacy, through UTF-8
    ("big5 to gb2312", ["-c", "-f", "big5", "-t", "gb2312"], BIG5,
     TEXT["zh-hant"].encode("gb2312", "replace"), 0, "characters replaced by '?'"),
    ("hz to big5", ["-c", "-f", "hz", "-t", "big5"], HZ,
     TEXT["zh-hans-hz"].encode("cp950", "replace"), 0, "characters replaced by '?'"),
    ("uhc to big5", ["-c", "-f", "uhc", "-t", "big5"], UHC, TEXT["ko"].encode("cp950", "replace"),
     0, "characters replaced by '?'"),
    ("gb2312 to uhc", ["-c", "-f", "gb2312", "-t", "uhc"], GB,
     TEXT["zh-hans"].encode("cp949", "replace"), 0, "characters replaced by '?'"),
    ("uhc to big5 with a substitute", ["-c", "-f", "uhc", "-t", "big5", "--substitute=*"],
     "한 中".encode("cp949"), b"* \xA4\xA4", 0, "cjkconv: 1 character replaced by '*'"),
    # the substitute
    ("unencodable becomes ?", ["-c", "-t", "big5"], "A\u00E9\U0001F600B".encode(), b"A??B", 0,
     "cjkconv: 2 characters replaced by '?'"),
    ("substitute character", ["-c", "-t", "big5", "--substitute=*"], "A\u00E9B".encode(), b"A*B", 0,
     "replaced by '*'"),
    ("substitute as the next argument", ["-c", "-t", "big5", "--substitute", "*"],
     "A\u00E9B".encode(), b"A*B", 0, "replaced by '*'"),
    ("substitute hexadecimal", ["-c", "-t", "uhc", "--substitute=0x1A"], "A\u00E9B".encode(),
     b"A\x1AB", 0, "replaced by 0x1A"),
    ("substitute decimal is ambiguous", ["-c", "-t", "uhc", "--substitute=42"], b"", b"", 2,
     "--substitute needs one character or a byte value written 0xNN, not '42'"),
    ("substitute octal is ambiguous", ["-c", "-t", "uhc", "--substitute=00"], b"", b"", 2,
     "written 0xNN, not '00'"),
    ("substitute digit stands for itself", ["-c", "-t", "uhc", "--substitute=0"],
     "\u00E9".encode(), b"0", 0, "by '0'"),
    ("substitute zero byte", ["-c", "-t", "uhc", "--substitute=0x00"], "\u00E9".encode(), b"\x00",
     0, "by 0x00"),
    ("substitute into utf-8", ["-c", "-f", "big5", "--substitute=#"], b"A\x80B", b"A#B", 0,
     "by '#'"),
    ("U+FFFD into utf-8", ["-c", "-f", "big5"], b"A\x80B", "A\uFFFDB".encode(), 0,
     "cjkconv: 1 character replaced by U+FFFD"),
    ("substitute without -c is refused", ["-t", "big5", "--substitute=*"], b"A\xC3\xA9",
     b"", 2, "--substitute is what -c writes: it needs -c (or -t big5//IGNORE)"),
    ("substitute with //IGNORE", ["-t", "big5//IGNORE", "--substitute=*"], b"A\xC3\xA9",
     b"A*", 0, "1 character replaced by '*'"),
    ("substitute out of range", ["-t", "uhc", "--substitute=0x100"], b"", b"", 2,
     "--substitute needs"),
    ("substitute empty", ["-t", "uhc", "--substitute="], b"", b"", 2,
     "option --substitute needs a value"),
    ("substitute lead byte refused for legacy output", ["-c", "-t", "big5", "--substitute=0xa4"],
     "一😀b".encode(), b"", 2, "--substitute=0xA4 is refused: it could join the bytes around it"),
    ("substitute 0x80 refused", ["-c", "-t", "gb2312", "--substitute=0x80"], b"x", b"", 2,
     "--substitute=0x80 is refused"),
    ("substitute 0xff refused for utf-8 output", ["-c", "-f", "big5", "--substitute=0xff"],
     b"\x80", b"", 2, "--substitute=0xFF is refused: it is not UTF-8 by itself"),
    ("substitute high character refused", ["-c", "-t", "utf-8", b"--substitute=\xe9"], b"\x80",
     b"", 2, "is refused"),
    # invalid and cut-off UTF-8
    ("invalid byte stops", ["-t", "big5"], b"hello\x80world", b"hello", 1,
     "cjkconv: standard input: invalid UTF-8 at offset 5 (byte 80)"),
    ("invalid byte after Chinese", ["-t", "gb2312"], "\u4E00".encode() + b"\xFF",
     "\u4E00".encode("gb2312"), 1, "invalid UTF-8 at offset 3 (byte FF)"),
    ("-c substitutes invalid bytes", ["-c", "-t", "big5"], b"hello\x80world\xFE",
     b"hello?world?", 0, "cjkconv: 2 characters replaced by '?'"),
    ("-c with a substitute", ["-c", "--substitute=_", "-t", "uhc"], b"a\xBFb", b"a_b", 0, "by '_'"),
    ("cut off at the end stops", ["-t", "uhc"], b"abc\xE4\xB8", b"abc", 1,
     "cjkconv: incomplete character at end of standard input (bytes E4 B8 at offset 3)"),
    ("-c cut off at the end", ["-c", "-t", "uhc"], b"abc\xE4\xB8", b"abc?", 0, "1 character"),
    ("offset far into the input", ["-t", "big5"], b"a" * 200000 + b"\x80", b"a" * 200000, 1,
     "invalid UTF-8 at offset 200000 (byte 80)"),
    # unconvertible characters
    ("middle dot to gb2312", ["-t", "gb2312"], "列夫·托尔斯泰——作家\n".encode(),
     "列夫".encode("gb2312"), 1, "cjkconv: standard input: cannot convert U+00B7 to gb2312 at offset 6"),
    ("-c middle dot and dashes", ["-c", "-t", "gb2312"], "列夫·托尔斯泰——作家\n".encode(),
     "列夫·托尔斯泰——作家\n".encode("gb2312", "replace"), 0, "cjkconv: 3 characters replaced by '?'"),
    ("emoji to big5", ["-t", "big5"], "ab\U0001F600".encode(), b"ab", 1,
     "cannot convert U+1F600 to big5 at offset 2"),
    ("hangul to big5", ["-t", "big5"], "中한".encode(), "中".encode("cp950"), 1,
     "cannot convert U+D55C to big5 at offset 3"),
    ("offset in the big5 input, not in UTF-8", ["-f", "big5", "-t", "gb2312"],
     "ab中們".encode("cp950"), "ab中".encode("gb2312"), 1,
     "cannot convert U+5011 to gb2312 at offset 4"),
    ("offset in hz input after escapes", ["-f", "hz", "-t", "big5"],
     b"~{~}~{0!CG~}", "啊".encode("cp950"), 1, "cannot convert U+4EEC to big5 at offset 8"),
    ("offset in uhc input far in", ["-f", "uhc", "-t", "big5"],
     b"x" * 100000 + "한".encode("cp949"), b"x" * 100000, 1,
     "cannot convert U+D55C to big5 at offset 100000"),
    # bad legacy byte sequences
    ("big5 lead before a line end", ["-f", "big5"], b"x\xa4\ny\n", b"x", 1,
     "cjkconv: standard input: invalid big5 byte A4 at offset 1"),
    ("-c big5 lead keeps the line end", ["-c", "-f", "big5"], b"x\xa4\ny\n",
     "x\uFFFD\ny\n".encode(), 0, "1 character replaced by U+FFFD"),
    ("-c big5 lead keeps a digit", ["-c", "-f", "big5", "-t", "gb2312"], b"\xa41\xa4\xa4",
     "?1中".encode("gb2312"), 0, "1 character"),
    ("big5 stray bytes", ["-f", "big5"], b"ab\xff\xff", b"ab", 1, "invalid big5 byte FF at offset 2"),
    ("-c big5 stray bytes", ["-c", "-f", "big5"], b"ab\xff\xff\x80c", "ab\uFFFD\uFFFD\uFFFDc".encode(),
     0, "3 characters"),
    ("big5 pair without a code", ["-f", "big5"], b"\xa4\xa4\xa4\x80", "中".encode(), 1,
     "invalid big5 bytes A4 80 at offset 2"),
    ("big5 lead before 0xFF", ["-c", "-f", "big5"], b"\xa4\xff", "\uFFFD\uFFFD".encode(), 0,
     "2 characters"),
    ("uhc lead before a line end", ["-c", "-f", "uhc"], b"\xb0\r\n", "\uFFFD\r\n".encode(), 0,
     "1 character"),
    ("legacy cut off at the end", ["-f", "big5"], b"A\xA4", b"A", 1,
     "incomplete character at end of standard input (byte A4 at offset 1)"),
    ("-c legacy cut off at the end", ["-c", "-f", "big5"], b"A\xA4", "A\uFFFD".encode(), 0,
     "1 character"),
    ("hz cut off inside a pair", ["-c", "-f", "hz"], b"~{0!0", "\u554A\uFFFD".encode(), 0,
     "1 character"),
    ("hz lone byte before a line end", ["-f", "hz"], b"~{0!0\n0!", "\u554A".encode(), 1,
     "invalid hz byte 30 at offset 4"),
    ("-c hz line end closes the section", ["-c", "-f", "hz"], b"~{0!0\n0!",
     "\u554A\uFFFD\n0!".encode(), 0, "1 character"),
    ("hz tilde before a high byte", ["-c", "-f", "hz"], b"~\xb0a", "~\uFFFDa".encode(), 0,
     "1 character"),
    ("hz escapes only", ["-f", "hz"], b"~{~}" * 50000, b"", 0, None),
    # usage
    ("unknown encoding", ["-f", "klingon", "-t", "utf-8"], b"x", b"", 2,
     "cjkconv: unknown encoding 'klingon' (run 'cjkconv -l' for the list)"),
    ("unknown target encoding", ["-t", "latin1"], b"x", b"", 2, "unknown encoding 'latin1'"),
    ("unknown option", ["-x"], b"", b"", 2, "unknown option '-x'"),
    ("missing value", ["-f"], b"", b"", 2, "option -f needs a value"),
    ("empty value", ["-t", ""], b"", b"", 2, "option -t needs a value"),
    ("missing file", ["/nonexistent/file"], b"", b"", 1, "/nonexistent/file: No such file"),
    ("a folder cannot be read", ["-f", "big5", "/"], b"", b"", 1, "/: Is a directory"),
    ("write failure", ["-o", "/dev/full"], b"x", b"", 1, "/dev/full: No space left"),
    # large input across many buffer boundaries, against the one-call result
    ("large hz to utf-8", ["-f", "hz"], BIG_SIMPLIFIED.encode("hz"),
     BIG_SIMPLIFIED.encode(), 0, None),
    ("large utf-8 to gb2312", ["-t", "gb2312"], BIG_SIMPLIFIED.encode(),
     BIG_SIMPLIFIED.encode("gb2312"), 0, None),
    ("large utf-8 to big5", ["-c", "-t", "big5"], BIG.encode(), BIG.encode("cp950", "replace"), 0,
     "characters replaced by '?'"),
    ("large big5 to utf-8", ["-f", "big5"], BIG.encode("cp950", "replace"),
     BIG.encode("cp950", "replace").decode("cp950").encode(), 0, None),
    ("large utf-8 to uhc", ["-c", "-t", "uhc"], BIG.encode(), BIG.encode("cp949", "replace"), 0,
     "characters replaced by '?'"),
    ("large uhc to utf-8", ["-f", "uhc"], BIG.encode("cp949", "replace"),
     BIG.encode("cp949", "replace").decode("cp949").encode(), 0, None),
    ("large uhc to gb2312", ["-c", "-f", "uhc", "-t", "gb2312"], BIG.encode("cp949", "replace"),
     BIG.encode("cp949", "replace").decode("cp949").encode("gb2312", "replace"), 0,
     "characters replaced by '?'"),
    ("large bad input", ["-c", "-t", "big5"], b"\xff\x80\xc0a" * 100000,
     b"???a" * 100000, 0, "300000 characters"),
]

# Plain GB 2312 (EUC-CN): '~' is an ordinary character, as Python's gb2312
# codec and iconv -f EUC-CN read it; HZ escapes only under the name hz.
TILDES = b"a~~b, x~\ny, ~{ obj }\n"
CASES += [
    ("gb2312 keeps tildes", ["-f", "gb2312"], TILDES, TILDES, 0, None),
    ("gb2312 keeps a shell line", ["-f", "euc-cn", "-t", "gb2312"], b"cp ~~/a ~{x}\n",
     b"cp ~~/a ~{x}\n", 0, None),
    ("gb2312 tilde before Chinese", ["-f", "gb2312"], b"~\xd6\xd0~", "~中~".encode(), 0, None),
    ("gb2312 reads HZ text as it stands", ["-f", "gb2312"], HZ, HZ, 0, None),
    ("gb2312 lead before a tilde", ["-f", "gb2312"], b"x\xb0~{", b"x", 1,
     "standard input: invalid gb2312 byte B0 at offset 1"),
    ("-c gb2312 lead before a tilde", ["-c", "-f", "gb2312"], b"x\xb0~{", "x\uFFFD~{".encode(), 0,
     "1 character replaced by U+FFFD"),
    ("-c gb2312 lead before a letter", ["-c", "-f", "gb2312", "-t", "gb2312"], b"\xb0A\xb0\xa1",
     b"?A\xb0\xa1", 0, "1 character"),
    ("hz reads escapes", ["-f", "hz"], b"a~~b, x~\ny, ~{VP~}\n", "a~b, xy, 中\n".encode(), 0, None),
]

# HZ written: exactly what Python's hz codec writes, and it decodes back.
CASES += [
    ("utf-8 to hz", ["-t", "hz"], utf8("zh-hans-hz"), HZ, 0, None),
    ("gb2312 to hz", ["-f", "gb2312", "-t", "hz"], GB, TEXT["zh-hans"].encode("hz"), 0, None),
    ("hz to hz", ["-f", "hz-gb-2312", "-t", "HZ"], HZ, HZ, 0, None),
    ("hz to gb2312", ["-f", "hz", "-t", "gb2312"], HZ, TEXT["zh-hans-hz"].encode("gb2312"), 0, None),
    ("hz tildes and line ends", ["-t", "hz"], "~中 文\n中\r\n~~{".encode(),
     "~中 文\n中\r\n~~{".encode("hz"), 0, None),
    ("hz section closed at the end", ["-t", "hz"], "中文".encode(), b"~{VPND~}", 0, None),
    ("hz section closed at a stop", ["-t", "hz"], "中·中".encode(), b"~{VP~}", 1,
     "standard input: cannot convert U+00B7 to hz at offset 3"),
    ("-c hz substitute closes the section", ["-c", "-t", "hz"], "中·中".encode(),
     b"~{VP~}?~{VP~}", 0, "1 character replaced by '?'"),
    ("hz of big5 text", ["-c", "-f", "big5", "-t", "hz"], BIG5,
     TEXT["zh-hant"].encode("hz", "replace"), 0, "characters replaced by '?'"),
    ("large utf-8 to hz", ["-t", "hz"], BIG_SIMPLIFIED.encode(), BIG_SIMPLIFIED.encode("hz"), 0,
     None),
]

# iconv's command line.
CASES += [
    ("-c -s as iconv users write it", ["-c", "-s", "-f", "big5", "-t", "utf-8"], b"A\x80",
     "A\uFFFD".encode(), 0, None),
    ("grouped flags", ["-cs", "-f", "big5"], b"A\x80", "A\uFFFD".encode(), 0, None),
    ("grouped flags and a value", ["-csf", "big5"], b"A\x80", "A\uFFFD".encode(), 0, None),
    ("grouped flags and an attached value", ["-csfbig5", "-tgb2312"], b"A\x80", b"A?", 0, None),
    ("--silent", ["--silent", "-c", "-t", "gb2312"], "A·".encode(), b"A?", 0, None),
    ("-s keeps errors", ["-s", "-f", "big5"], b"x\xff", b"x", 1, "invalid big5 byte FF at offset 1"),
    ("long options with =", ["--from-code=big5", "--to-code=utf-8"], BIG5, utf8("zh-hant"), 0,
     None),
    ("long options with the next argument", ["--from-code", "uhc", "--to-code", "utf8"], UHC,
     utf8("ko"), 0, None),
    ("long options shortened", ["--from=big5", "--to=uhc"], "中".encode("cp950"),
     "中".encode("cp949"), 0, None),
    ("ambiguous long option", ["--s"], b"", b"", 2,
     "option '--s' is ambiguous (--silent, --substitute)"),
    ("unknown long option", ["--frobnicate"], b"", b"", 2, "unknown option '--frobnicate'"),
    ("flag with a value", ["--silent=yes"], b"", b"", 2, "option --silent takes no value"),
    ("long option without its value", ["--from-code"], b"", b"", 2,
     "option --from-code needs a value"),
    ("//IGNORE means -c", ["-t", "gb2312//IGNORE"], "A·".encode(), b"A?", 0,
     "1 character replaced by '?'"),
    ("//ignore in any case", ["-f", "big5", "-t", "UTF-8//ignore"], b"A\x80", "A\uFFFD".encode(), 0,
     "1 character"),
    ("a bare // is accepted", ["-f", "BIG5//", "-t", "utf-8//"], BIG5, utf8("zh-hant"), 0, None),
    ("//TRANSLIT refused", ["-t", "gb2312//TRANSLIT"], "A·".encode(), b"", 2,
     "//TRANSLIT is not supported: cjkconv does not transliterate"),
    ("//TRANSLIT//IGNORE refused", ["-t", "gb2312//TRANSLIT//IGNORE"], b"A", b"", 2,
     "//TRANSLIT is not supported"),
    ("unknown suffix", ["-t", "big5//FOO"], b"A", b"", 2, "unknown suffix '//FOO' in 'big5//FOO'"),
    ("//IGNORE on the input", ["-f", "big5//IGNORE"], b"A", b"", 2,
     "//IGNORE belongs to the output encoding"),
]


# Telling the encoding: what --detect answers for a text on standard input
# (named '-'), and what -f auto makes of it.  A text valid in two encodings
# at once is undecided between them; Latin-1 is none of the five.
BIG_KOREAN = "".join(("z" * (i % 3)) + TEXT["ko"] for i in range(600))
LATIN1 = "Ça coûte très cher, naïve élève.\n".encode("latin-1")
BIG5_OR_UHC = b"\xAA\xA1\xAA\xA2"
DETECTED = [
    # name, text, --detect's answer, -f auto's output (None: it stops)
    ("gb2312 sample", GB, "gb2312", utf8("zh-hans")),
    ("hz sample", HZ, "hz", utf8("zh-hans-hz")),
    ("big5 sample", BIG5, "big5", utf8("zh-hant")),
    ("uhc sample", UHC, "uhc", utf8("ko")),
    ("utf-8 sample", utf8("ko"), "utf-8", utf8("ko")),
    ("ascii", b"plain text, ~ and {braces}\n", "utf-8", b"plain text, ~ and {braces}\n"),
    ("empty", b"", "utf-8", b""),
    ("latin-1", LATIN1, "unknown (looks like windows-1252)", None),
    ("big5 or uhc", BIG5_OR_UHC, "unknown (big5 or uhc)", None),
    ("large big5", BIG.encode("cp950", "replace"), "big5",
     BIG.encode("cp950", "replace").decode("cp950").encode()),
    ("large gb2312", BIG_SIMPLIFIED.encode("gb2312"), "gb2312", BIG_SIMPLIFIED.encode()),
    ("large hz", BIG_SIMPLIFIED.encode("hz"), "hz", BIG_SIMPLIFIED.encode()),
    ("large uhc", BIG_KOREAN.encode("cp949"), "uhc", BIG_KOREAN.encode()),
    # ASCII past the first checkpoint, Big5 within the first 64 KiB
    ("big5 after 5000 ASCII bytes", b"x" * 5000 + BIG5, "big5", b"x" * 5000 + utf8("zh-hant")),
]
for name, text, answer, converted in DETECTED:
    decided = converted is not None
    CASES.append((f"--detect {name}", ["--detect"], text, f"-: {answer}\n".encode(),
                  0 if decided else 1, None))
    CASES.append((f"-f auto {name}", ["-f", "auto"], text, converted if decided else b"",
                  0 if decided else 1,
                  None if decided else f"cjkconv: standard input: {answer}: cannot tell its "
                                       "encoding; name it with -f"))
CASES += [
    ("--detect - reads standard input", ["--detect", "-"], BIG5, b"-: big5\n", 0, None),
    ("-f auto to a legacy encoding", ["-f", "AUTO", "-t", "big5"], utf8("zh-hant"), BIG5, 0, None),
    ("-f auto to hz", ["--from-code=auto", "-t", "hz"], GB, TEXT["zh-hans"].encode("hz"), 0, None),
    ("-v says what -f auto took", ["-v", "-f", "auto"], UHC, utf8("ko"), 0,
     "cjkconv: standard input: detected uhc"),
    ("--verbose", ["--verbose", "-f", "auto", "-t", "gb2312"], HZ,
     TEXT["zh-hans-hz"].encode("gb2312"), 0, "cjkconv: standard input: detected hz"),
    ("-v without -f auto says nothing", ["-v", "-f", "big5"], BIG5, utf8("zh-hant"), 0, None),
    ("-f auto with -c", ["-c", "-f", "auto"], BIG5 + b"\xff", utf8("zh-hant") + "\uFFFD".encode(),
     0, "1 character replaced by U+FFFD"),
    # the decision is made from the first 64 KiB; what follows must fit it
    ("-f auto decides from the first 64 KiB", ["-f", "auto"], b"x" * 70000 + BIG5, b"x" * 70000, 1,
     "standard input: invalid UTF-8 at offset 70000"),
    ("-f auto offsets count the detected bytes", ["-f", "auto"], BIG5 + b"\xff",
     utf8("zh-hant"), 1, f"invalid big5 byte FF at offset {len(BIG5)}"),
    ("-t auto refused", ["-t", "auto"], b"x", b"", 2, "-t auto is not possible"),
    ("--detect with -o refused", ["--detect", "-o", "/dev/null"], b"x", b"", 2,
     "--detect prints its answers on standard output; -o has no place with it"),
    ("--v is ambiguous", ["--v"], b"", b"", 2, "option '--v' is ambiguous (--verbose, --version)"),
]



def in_ks_x_1001(c):
    code = c.encode("cp949")
    return len(code) == 1 or min(code) >= 0xA1


# The Korean sample without its few syllables outside KS X 1001.  (Python's
# euc_kr codec would write those as 8-byte jamo sequences; we do not.)
KO_KS = "".join(c for c in TEXT["ko"] if in_ks_x_1001(c))
assert KO_KS != TEXT["ko"]

# EUC-KR: read as UHC (its superset), written as KS X 1001 only.
CASES += [
    ("euc-kr reads uhc extension codes", ["-f", "euc-kr"], "가\uAC02".encode("cp949"),
     "가\uAC02".encode(), 0, None),
    ("euc-kr writes KS X 1001", ["-t", "EUCKR"], KO_KS.encode(), KO_KS.encode("cp949"), 0, None),
    ("euc-kr stops at a syllable outside KS X 1001", ["-t", "euc-kr"], utf8("ko"),
     TEXT["ko"][:TEXT["ko"].index("\uB620")].encode("cp949"), 1,
     f"cannot convert U+B620 to euc-kr at offset {len(TEXT['ko'][:TEXT['ko'].index(chr(0xB620))].encode())}"),
    ("euc-kr has no uhc extension codes", ["-t", "euc-kr"], "가\uAC02".encode(),
     "가".encode("euc_kr"), 1, "cannot convert U+AC02 to euc-kr at offset 3"),
    ("-c euc-kr", ["-c", "-t", "euc-kr"], "가\uAC02가".encode(), "가?가".encode("euc_kr"), 0,
     "1 character replaced by '?'"),
]

# Every name, in the spellings of glibc's iconv -l and in other cases,
# both ways; the names of encodings with characters beyond our tables are
# refused with the reason.
NAMES = [
    (("gb2312", "GB2312", "EUC-CN", "euc-cn", "EUCCN", "CN-GB", "csGB2312"), GB, utf8("zh-hans")),
    (("hz", "HZ", "HZ-GB-2312", "hz-gb-2312"), HZ, utf8("zh-hans-hz")),
    (("big5", "BIG5", "BIG-5", "BIG-FIVE", "BIGFIVE", "CN-BIG5", "CP950", "cp950"), BIG5,
     utf8("zh-hant")),
    (("uhc", "UHC", "CP949", "cp949", "MSCP949"), UHC, utf8("ko")),
    (("euc-kr", "EUC-KR", "EUCKR", "CSEUCKR"), KO_KS.encode("cp949"), KO_KS.encode()),
    (("utf-8", "UTF-8", "UTF8", "utf8"), utf8("ko"), utf8("ko")),
]
for names, legacy, text in NAMES:
    for name in names:
        CASES.append((f"name {name} read", ["-f", name], legacy, text, 0, None))
        CASES.append((f"name {name} written", ["-t", name], text, legacy, 0, None))
for name, why in [("GBK", "beyond GB 2312"), ("cp936", "beyond GB 2312"),
                  ("GB18030", "beyond GB 2312"), ("BIG5-HKSCS", "beyond code page 950"),
                  ("big5hkscs", "beyond code page 950")]:
    CASES.append((f"name {name} refused", ["-f", name], b"x", b"", 2,
                  f"encoding '{name}' is not supported: it has characters {why}"))
    CASES.append((f"name {name} refused as target", ["-t", name], b"x", b"", 2, "is not supported"))

# Ill-formed UTF-8 by the classes of the Unicode standard's table of
# well-formed byte sequences, and the limits of each well-formed class.
# Without -c each stops at its first maximal subpart; with -c each subpart
# is one U+FFFD, exactly as Python's "replace" decodes them.
UTF8_CLASSES = [
    ("overlong 2-byte C0", b"ab\xc0\xaf\n"),
    ("overlong NUL", b"\xc0\x80"),
    ("overlong C1", b"\xc1\xbf"),
    ("overlong 3-byte", b"\xe0\x80\xaf"),
    ("overlong 3-byte top", b"\xe0\x9f\xbf"),
    ("surrogate D800", b"x\xed\xa0\x80"),
    ("surrogate DFFF", b"\xed\xbf\xbf"),
    ("overlong 4-byte", b"\xf0\x80\x80\xaf"),
    ("overlong 4-byte top", b"\xf0\x8f\xbf\xbf"),
    ("above U+10FFFF", b"\xf4\x90\x80\x80"),
    ("F5 lead", b"\xf5\x80\x80\x80"),
    ("5-byte form", b"\xf8\x88\x80\x80\x80"),
    ("6-byte form", b"\xfc\x84\x80\x80\x80\x80"),
    ("FE and FF", b"a\xfe\xffb"),
    ("lone continuation bytes", b"\x80\xbfz"),
    ("3-byte cut short by a letter", b"\xe4AB"),
    ("3-byte missing its last byte", b"\xe4\xb8A"),
    ("4-byte cut short by letters", b"ab\xf0ABCd"),
    ("4-byte missing its last byte", b"\xf0\x9f\x98A"),
    ("2-byte before a line end", b"ab\xc3\n"),
    ("every limit well-formed", "\u0000\u007F\u0080\u07FF\u0800\uD7FF\uE000\uFFFF"
                                "\U00010000\U0010FFFF".encode()),
]


def utf8_class_cases():
    cases = []
    for name, data in UTF8_CLASSES:
        try:
            data.decode("utf-8")
            cases.append((name, ["-t", "utf-8"], data, data, 0, None))
            continue
        except UnicodeDecodeError as error:
            bad = " ".join(f"{b:02X}" for b in data[error.start:error.end])
            plural = "s" if error.end - error.start > 1 else ""
            message = f"invalid UTF-8 at offset {error.start} (byte{plural} {bad})"
            cases.append((name, ["-t", "utf-8"], data, data[:error.start], 1, message))
        replaced = data.decode("utf-8", "replace")
        count = replaced.count("\ufffd")
        cases.append((name + " with -c", ["-c"], data, replaced.encode(), 0,
                      f"cjkconv: {count} character{'s' if count > 1 else ''} replaced by U+FFFD"))
        cases.append((name + " with -c to gb2312", ["-c", "-t", "gb2312"], data,
                      replaced.replace("\ufffd", "?").encode("gb2312"), 0, "replaced by '?'"))
    return cases


CASES += utf8_class_cases()


def run(args, stdin=b""):
    return subprocess.run(command(CJKCONV) + args, input=stdin, capture_output=True, timeout=120)


def check(name, condition, detail=""):
    if not condition:
        print(f"FAIL: {name} {detail}")
        return False
    return True


def table_cases():
    ok = True
    for name, args, stdin, expected, status, message in CASES:
        result = run(args, stdin)
        stderr = result.stderr.decode(errors="replace")
        good = check(name, result.returncode == status, f"status {result.returncode}, {stderr!r}")
        good &= check(name, result.stdout == expected,
                      f"output {result.stdout[:60]!r}... ({len(result.stdout)} bytes), "
                      f"expected {expected[:60]!r}... ({len(expected)} bytes)")
        if message is None:
            good &= check(name, stderr == "", f"unexpected message {stderr!r}")
        else:
            good &= check(name, message in stderr and stderr.count("\n") == 1,
                          f"message {stderr!r}, expected one line with {message!r}")
        ok &= good
    return ok


def gb2312_repertoire():
    """Every character of GB 2312, as Python's gb2312 codec reads it (our
    tables agree on all 7445)."""
    chars = []
    for lead in range(0xA1, 0xF8):
        for trail in range(0xA1, 0xFF):
            try:
                chars.append(bytes([lead, trail]).decode("gb2312"))
            except UnicodeDecodeError:
                pass
    return chars


def generated_gb_texts():
    """Texts that put every GB 2312 character next to what matters to HZ:
    '~', '{', '}', spaces, LF, CR LF, a section at the very end or not."""
    chars = gb2312_repertoire()
    around = ["~", "~~", "{", "}", "~{", "~}", " ", "\n", "\r\n", "a", "\t", ""]
    rng = random.Random(15)
    texts = ["".join(chars)]
    for length in (1, 2, 3, 10, 1000, 30000):
        parts = []
        for _ in range(length):
            parts.append(rng.choice(chars) * rng.choice((1, 1, 2, 5)))
            parts.append(rng.choice(around))
        texts.append("".join(parts))
    return texts


def hz_python_cases():
    """-t hz writes byte for byte what Python's hz codec writes, on every
    text of samples/ that GB 2312 holds and on generated texts, and -f hz
    reads it back."""
    ok = True
    texts = [TEXT["zh-hans"], TEXT["zh-hans-hz"], BIG_SIMPLIFIED] + generated_gb_texts()
    for number, text in enumerate(texts):
        name = f"hz as Python writes it, text {number}"
        expected = text.encode("hz")
        result = run(["-t", "hz"], text.encode())
        ok &= check(name, result.returncode == 0 and result.stdout == expected,
                    f"status {result.returncode} {result.stderr!r}")
        back = run(["-f", "hz"], result.stdout)
        ok &= check(name + " read back", back.returncode == 0 and back.stdout == text.encode())
        from_gb = run(["-f", "gb2312", "-t", "hz"], text.encode("gb2312"))
        ok &= check(name + " from gb2312", from_gb.stdout == expected)
    # Characters that GB 2312 lacks: Python's strict hz refuses them too.
    for text in (TEXT["zh-hant"], TEXT["ko"]):
        try:
            text.encode("hz")
            refused = False
        except UnicodeEncodeError:
            refused = True
        result = run(["-t", "hz"], text.encode())
        ok &= check("hz refuses what GB 2312 lacks", refused and result.returncode == 1
                    and b"to hz at offset" in result.stderr, result.stderr)
    return ok


def iconv_cases():
    """Plain GB 2312 decodes as glibc's iconv -f EUC-CN does, tildes and
    all, where iconv is installed."""
    iconv = shutil.which("iconv")
    if not iconv:
        print("note: no iconv here; plain GB 2312 checked against Python only")
        return True
    ok = True
    # glibc reads A1A4 as U+00B7 and A1AA as U+2014, where our tables (and
    # Python) have U+30FB and U+2015.
    differ = str.maketrans("", "", "\u30FB\u2015")
    texts = [GB, TILDES, b"cp ~~/a ~{x}\n~\xd6\xd0~"] + [
        text.translate(differ).encode("gb2312") for text in generated_gb_texts()]
    for number, text in enumerate(texts):
        theirs = subprocess.run([iconv, "-f", "EUC-CN", "-t", "UTF-8"], input=text,
                                capture_output=True)
        ours = run(["-f", "EUC-CN", "-t", "UTF-8"], text)
        ok &= check(f"gb2312 as iconv reads it, text {number}", theirs.returncode == 0
                    and ours.returncode == 0 and ours.stdout == theirs.stdout, theirs.stderr)
    return ok


def write(path, data, mode=None):
    with open(path, "wb") as f:
        f.write(data)
    if mode is not None:
        os.chmod(path, mode)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def leftovers(folder, keep):
    return sorted(set(os.listdir(folder)) - set(keep))


def shim_env(**extra):
    env = dict(os.environ, **extra)
    env["LD_PRELOAD"] = " ".join(p for p in (os.environ.get("CJK_SANITIZER_RUNTIME"), SHIM) if p)
    return env


def file_cases():
    ok = True
    with tempfile.TemporaryDirectory() as tmp:
        big5 = os.path.join(tmp, "a.big5")
        write(big5, BIG5)
        out = os.path.join(tmp, "out.txt")
        result = run(["-f", "big5", "-o", out, big5, "-", big5], b"\xA4\xA4")
        ok &= check("-o with several files and -", result.returncode == 0 and result.stdout == b"")
        ok &= check("-o content", read(out) == utf8("zh-hant") + "中".encode() + utf8("zh-hant"))
        # each file is a text of its own: an open HZ section ends with it
        hz = os.path.join(tmp, "open.hz")
        write(hz, b"~{0!")
        result = run(["-f", "hz", hz, hz])
        ok &= check("hz section ends with its file", result.stdout == "啊啊".encode())
        # each file's HZ output closes its last section
        chinese = os.path.join(tmp, "chinese.txt")
        write(chinese, "中".encode())
        out_hz = os.path.join(tmp, "out.hz")
        result = run(["-t", "hz", f"--output={out_hz}", chinese, chinese])
        ok &= check("hz section closed at the end of each file", result.returncode == 0
                    and read(out_hz) == b"~{VP~}~{VP~}", result.stderr)
    return ok


# Converting a file in place: name, arguments after the file's name (the
# file is also -o), its content, its mode, the environment (for the fault
# shim), and what must happen: the new content (None: unchanged), status,
# message.
BIG_BIG5 = BIG.encode("cp950", "replace")
IN_PLACE = [
    ("in place", ["-f", "big5"], BIG5, 0o640, None, utf8("zh-hant"), 0, None),
    ("in place keeps another mode", ["-f", "big5", "-t", "big5"], BIG5, 0o604, None, BIG5, 0, None),
    ("in place with -c", ["-c", "-f", "big5"], b"a\xff", 0o600, None, "a\uFFFD".encode(), 0,
     "1 character replaced"),
    ("in place with invalid input", ["-f", "big5"], b"ok\n" * 30000 + b"\xff", 0o644, None, None, 1,
     "left unchanged"),
    ("in place with unconvertible input", ["-t", "big5"], "中한".encode(), 0o644, None, None, 1,
     "left unchanged"),
    ("in place on a full disk", ["-f", "big5"], BIG_BIG5, 0o644, {"CJK_FAULT_FULL_AFTER": "100000"},
     None, 1, "No space left on device"),
    # The new file is made durable before it replaces the old one: when that
    # fails, whether it is unnamed or has a temporary name, nothing changes.
    ("in place when fsync fails", ["-f", "big5"], BIG5, 0o644, {"CJK_FAULT_FSYNC": "1"},
     None, 1, "Input/output error"),
    ("in place when fsync fails, named temporary file", ["-f", "big5"], BIG5, 0o644,
     {"CJK_FAULT_FSYNC": "1", "CJK_FAULT_NO_TMPFILE": "1"}, None, 1, "Input/output error"),
]


def in_place_cases():
    ok = True
    for name, args, content, mode, env, expected, status, message in IN_PLACE:
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "letter.txt")
            write(path, content, mode)
            result = subprocess.run(command(CJKCONV) + args + [path, "-o", path], capture_output=True,
                                    timeout=120, env=shim_env(**env) if env else None)
            stderr = result.stderr.decode(errors="replace")
            good = check(name, result.returncode == status, f"status {result.returncode} {stderr!r}")
            good &= check(name, read(path) == (content if expected is None else expected),
                          "content")
            good &= check(name, stat.S_IMODE(os.stat(path).st_mode) == mode, "mode")
            good &= check(name, leftovers(tmp, ["letter.txt"]) == [], "temporary file left")
            if message is None:
                good &= check(name, stderr == "", f"message {stderr!r}")
            else:
                good &= check(name, message in stderr, f"message {stderr!r}")
                if expected is None:
                    good &= check(name, f"{path} left unchanged" in stderr, f"message {stderr!r}")
            ok &= good
    return ok


def output_open_in(proc, folder, deadline):
    """Waits until `proc` has a file of `folder` open (its new output,
    named or not); False if it never does."""
    while time.time() < deadline and proc.poll() is None:
        try:
            for fd in os.listdir(f"/proc/{proc.pid}/fd"):
                try:
                    if os.readlink(f"/proc/{proc.pid}/fd/{fd}").startswith(folder + "/"):
                        return True
                except OSError:
                    pass
        except OSError:
            pass
        time.sleep(0.01)
    return False


def unnamed_files_here(folder):
    """Whether the file system of `folder` makes unnamed files (O_TMPFILE)."""
    try:
        os.close(os.open(folder, os.O_TMPFILE | os.O_WRONLY, 0o600))
        return True
    except OSError:
        return False


def ignoring(number, ignored=True):
    """Starts the tool with `number` ignored, or with its default action
    (which a test run in the background may not have)."""
    return lambda: signal.signal(number, signal.SIG_IGN if ignored else signal.SIG_DFL)


# A signal while the result is being written: name, the signal, whether it
# was ignored when the tool started (nohup, a background job), and whether
# the file system makes unnamed files (False: the fault shim refuses
# O_TMPFILE, so the new file has a hidden name).  A signal that is not
# ignored ends the program, the target stays as it was and no file is
# left; an ignored one changes nothing.
SIGNALS = [
    ("SIGINT mid-run", signal.SIGINT, False, True),
    ("SIGTERM mid-run", signal.SIGTERM, False, True),
    ("SIGHUP mid-run", signal.SIGHUP, False, True),
    ("SIGINT mid-run, named new file", signal.SIGINT, False, False),
    ("SIGHUP mid-run, named new file", signal.SIGHUP, False, False),
    ("ignored SIGHUP (nohup)", signal.SIGHUP, True, True),
    ("ignored SIGINT (background job)", signal.SIGINT, True, False),
]


def signal_cases():
    ok = True
    for name, number, ignored, unnamed in SIGNALS:
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "letter.txt")
            write(path, b"old")
            env = None if unnamed else shim_env(CJK_FAULT_NO_TMPFILE="1")
            proc = subprocess.Popen([*command(CJKCONV), "-f", "big5", "-o", path],
                                    stdin=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                                    preexec_fn=ignoring(number, ignored))
            proc.stdin.write(BIG5 * 10)
            proc.stdin.flush()
            started = output_open_in(proc, tmp, time.time() + 30)
            named = leftovers(tmp, ["letter.txt"])
            proc.send_signal(number)
            if ignored:
                time.sleep(0.1)
                proc.stdin.write(BIG5)
            _, stderr = proc.communicate(timeout=30)
            ok &= check(name, started, "the new file was never open")
            ok &= check(name, (named != []) == (not unnamed), f"named new file {named}")
            ok &= check(name, leftovers(tmp, ["letter.txt"]) == [], "new file left")
            if ignored:
                ok &= check(name, proc.returncode == 0 and stderr == b"", f"{proc.returncode} {stderr!r}")
                ok &= check(name, read(path) == utf8("zh-hant") * 11, "target not converted")
            else:
                ok &= check(name, proc.returncode == -number, f"status {proc.returncode}")
                ok &= check(name, read(path) == b"old", "target changed")
                ok &= check(name, stderr == f"cjkconv: {path} left unchanged\n".encode(),
                            f"message {stderr!r}")
    return ok


def set_file_size_limit(size):
    def limit():
        import resource
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return limit


def nothing_left_cases():
    """An end that no handler sees: SIGKILL, or the file size limit
    (SIGXFSZ), mid-run.  The new file has no name, so nothing is left and
    the target is as it was."""
    ok = True
    for name, how in (("SIGKILL mid-run", "kill"), ("file size limit mid-run", "limit")):
        with tempfile.TemporaryDirectory() as tmp:
            if not unnamed_files_here(tmp):
                print(f"SKIPPED: {name}: the file system of {tmp} makes no unnamed files")
                continue
            path = os.path.join(tmp, "letter.txt")
            write(path, b"old")
            proc = subprocess.Popen([*command(CJKCONV), "-f", "big5", "-o", path], stdin=subprocess.PIPE,
                                    stderr=subprocess.PIPE,
                                    preexec_fn=set_file_size_limit(100000) if how == "limit" else None)
            proc.stdin.write(BIG5 * 10)
            proc.stdin.flush()
            started = output_open_in(proc, tmp, time.time() + 30)
            if how == "kill":
                proc.kill()
            else:
                try:
                    proc.stdin.write(BIG_BIG5)
                except BrokenPipeError:
                    pass
            try:
                proc.communicate(timeout=60)
            except BrokenPipeError:
                proc.wait(timeout=60)
            expected = -signal.SIGKILL if how == "kill" else -signal.SIGXFSZ
            ok &= check(name, started, "the new file was never open")
            ok &= check(name, proc.returncode == expected, f"status {proc.returncode}")
            ok &= check(name, read(path) == b"old", "target changed")
            ok &= check(name, leftovers(tmp, ["letter.txt"]) == [], "new file left")
    return ok


# Target names of 255 bytes, the longest a folder holds, converted in
# place: the new file's hidden name must fit too.
LONG_NAMES = ["n" * 251 + ".txt", "中" * 85]


def long_name_cases():
    ok = True
    for target in LONG_NAMES:
        for unnamed in (True, False):
            name = f"{len(target.encode())}-byte name {target[:3]}..." + \
                   ("" if unnamed else ", named new file")
            with tempfile.TemporaryDirectory() as tmp:
                path = os.path.join(tmp, target)
                write(path, BIG5)
                env = None if unnamed else shim_env(CJK_FAULT_NO_TMPFILE="1")
                result = subprocess.run([*command(CJKCONV), "-f", "big5", path, "-o", path],
                                        capture_output=True, timeout=60, env=env)
                ok &= check(name, result.returncode == 0 and result.stderr == b"", result.stderr)
                ok &= check(name, read(path) == utf8("zh-hant"), "content")
                ok &= check(name, leftovers(tmp, [target]) == [], "new file left")
    return ok


def target_cases():
    ok = True
    with tempfile.TemporaryDirectory() as tmp:
        # a symbolic link stays a link; the file behind it is replaced
        real = os.path.join(tmp, "real.txt")
        link = os.path.join(tmp, "link.txt")
        write(real, b"old", 0o640)
        os.symlink("real.txt", link)
        result = run(["-f", "big5", "-o", link], BIG5)
        ok &= check("symlink", result.returncode == 0 and os.path.islink(link), result.stderr)
        ok &= check("symlink target replaced", read(real) == utf8("zh-hant"))
        ok &= check("symlink target keeps its mode", stat.S_IMODE(os.stat(real).st_mode) == 0o640)
        # a new file: created only when everything converted
        new = os.path.join(tmp, "new.txt")
        result = run(["-f", "big5", "-o", new], b"ok\xff")
        ok &= check("new file not created on failure", result.returncode == 1
                    and not os.path.exists(new) and b"new.txt not created" in result.stderr,
                    result.stderr)
        result = run(["-f", "big5", "-o", new], BIG5)
        ok &= check("new file created", result.returncode == 0 and read(new) == utf8("zh-hant"))
        ok &= check("no temporary files", leftovers(tmp, ["real.txt", "link.txt", "new.txt"]) == [])
        # what is not a regular file is written directly
        result = run(["-f", "big5", "-o", "/dev/null"], BIG5)
        ok &= check("-o /dev/null", result.returncode == 0 and result.stderr == b"", result.stderr)
        result = run(["-f", "big5", "-o", "/dev/stdout"], BIG5)
        ok &= check("-o /dev/stdout", result.returncode == 0 and result.stdout == utf8("zh-hant"),
                    result.stderr)
        # an -o that cannot be opened
        result = run(["-o", os.path.join(tmp, "no", "such", "dir.txt")], b"x")
        ok &= check("-o in a missing folder", result.returncode == 1
                    and b"No such file or directory" in result.stderr, result.stderr)
    return ok


# Where -o writes, by what it names: name; how the target is made in the
# test's folder ("file": a regular file holding OLD; "shm": one under
# /dev/shm; "none": nothing); the arguments, where TARGET stands for it and
# INPUT for the Big5 input file, OTHER_FD for /proc/PID/fd/N naming the
# target through a descriptor of this test's process; descriptors handed
# to the tool, each
# (number, how it is opened on "target" or "input"); standard output's
# file and mode (None: a pipe); standard input; and what must happen: the
# target's content (None: as it was), standard output, status, message.
OLD = b"hello\n"
OUTPUTS = [
    ("regular file under /dev/shm replaced", "shm", ["-f", "big5", "-o", "TARGET"], [], None,
     BIG5, utf8("zh-hant"), b"", 0, None),
    ("regular file under /dev/shm unchanged on bad input", "shm", ["-f", "big5", "-o", "TARGET"],
     [], None, b"ok\xff", None, b"", 1, "TARGET left unchanged"),
    ("/proc/self/fd/N naming an input refused", "file",
     ["-f", "big5", "-o", "/proc/self/fd/3", "INPUT"], [(3, "input", os.O_RDONLY)], None, b"",
     None, b"", 1, "/proc/self/fd/3 is the input INPUT, which cannot be written while it is read"),
    ("/dev/fd/N open for writing on an input refused", "file",
     ["-f", "big5", "-o", "/dev/fd/3", "INPUT"], [(3, "input", os.O_RDWR)], None, b"", None, b"",
     1, "/dev/fd/3 is the input INPUT"),
    ("/proc/self/fd/0 naming standard input refused", "file",
     ["-f", "big5", "-o", "/proc/self/fd/0"], [], None, "input", None, b"", 1,
     "/proc/self/fd/0 is the input standard input"),
    ("/proc/PID/fd/N (our own) naming an input refused", "file",
     ["-f", "big5", "-o", "/proc/PID/fd/3", "INPUT"], [(3, "input", os.O_RDONLY)], None, b"", None,
     b"", 1, "/fd/3 is the input INPUT"),
    ("/dev/stdout appending to an input refused", "file", ["-f", "big5", "-o", "/dev/stdout", "INPUT"],
     [], ("input", "ab"), b"", None, None, 1, "/dev/stdout is the input INPUT"),
    ("standard output appending to an input refused", "file", ["-f", "big5", "INPUT"], [],
     ("input", "ab"), b"", None, None, 1, "standard output is the input INPUT"),
    ("/dev/fd/N written where the descriptor stands", "file", ["-f", "big5", "-o", "/dev/fd/3"],
     [(3, "target", os.O_WRONLY | os.O_APPEND)], None, BIG5, OLD + utf8("zh-hant"), b"", 0, None),
    ("/dev/stdout into a file", "file", ["-f", "big5", "-o", "/dev/stdout"], [], ("target", "wb"),
     BIG5, utf8("zh-hant"), None, 0, None),
    ("/dev/stdout appending to a file", "file", ["-f", "big5", "-o", "/dev/stdout"], [],
     ("target", "ab"), BIG5, OLD + utf8("zh-hant"), None, 0, None),
    ("another process's descriptor of a file emptied, not appended to", "file",
     ["-f", "big5", "-o", "OTHER_FD"], [], None, BIG5, utf8("zh-hant"), b"", 0, None),
    ("-o - is standard output", "none", ["-f", "big5", "-o", "-"], [], None, BIG5, None,
     utf8("zh-hant"), 0, None),
    ("/dev/fd/N not open", "none", ["-o", "/dev/fd/9"], [], None, b"x", None, b"", 1,
     "/dev/fd/9: Bad file descriptor"),
    ("/dev/fd/N open for reading only", "file", ["-o", "/dev/fd/3"], [(3, "target", os.O_RDONLY)],
     None, b"x", None, b"", 1, "/dev/fd/3: Bad file descriptor"),
]


def output_cases():
    ok = True
    for (name, made, args, fds, stdout_file, stdin, expected, expected_stdout, status,
         message) in OUTPUTS:
        if made == "shm" and not os.path.isdir("/dev/shm"):
            print(f"SKIPPED: {name}: no /dev/shm here")
            continue
        with tempfile.TemporaryDirectory(dir="/dev/shm" if made == "shm" else None) as tmp:
            target, input_path = os.path.join(tmp, "target.txt"), os.path.join(tmp, "input.big5")
            files = {"target": target, "input": input_path}
            if made != "none":
                write(target, OLD)
            write(input_path, BIG5)
            opened = {number: os.open(files[which], flags) for number, which, flags in fds}
            out = open(files[stdout_file[0]], stdout_file[1]) if stdout_file else None
            stdin_file = open(input_path, "rb") if stdin == "input" else None

            def hand_over():  # the copy stays open across exec
                for number, fd in opened.items():
                    if fd == number:
                        os.set_inheritable(fd, True)
                    else:
                        os.dup2(fd, number)
            other_fd = os.open(target, os.O_RDONLY) if "OTHER_FD" in args else None
            argv = [*command(CJKCONV)] + [a.replace("TARGET", target).replace("INPUT", input_path)
                                   .replace("OTHER_FD", f"/proc/{os.getpid()}/fd/{other_fd}")
                                   for a in args]
            if any("PID" in a for a in argv):
                # The tool's own process number: the shell's, which exec keeps.
                argv = ["sh", "-c", "exec " + " ".join(
                    f'"{a.replace("PID", "$$")}"' if "PID" in a else shlex.quote(a)
                    for a in argv)]
            proc = subprocess.Popen(argv, stdin=stdin_file or subprocess.PIPE,
                                    stdout=out or subprocess.PIPE, stderr=subprocess.PIPE, cwd=tmp,
                                    preexec_fn=hand_over, close_fds=False)
            got_stdout, got_stderr = proc.communicate(None if stdin_file else stdin, timeout=60)
            for fd in list(opened.values()) + ([other_fd] if other_fd is not None else []):
                os.close(fd)
            for f in (out, stdin_file):
                if f:
                    f.close()
            stderr = got_stderr.decode(errors="replace")
            good = check(name, proc.returncode == status, f"status {proc.returncode} {stderr!r}")
            if made != "none":
                good &= check(name, read(target) == (OLD if expected is None else expected),
                              f"target {read(target)[:40]!r}")
            good &= check(name, read(input_path) == BIG5, "input changed")
            if expected_stdout is not None:
                good &= check(name, got_stdout == expected_stdout, f"output {got_stdout[:40]!r}")
            good &= check(name, leftovers(tmp, ["target.txt", "input.big5"]) == [],
                          f"files left {leftovers(tmp, ['target.txt', 'input.big5'])}")
            if message is None:
                good &= check(name, stderr == "", f"message {stderr!r}")
            else:
                wanted = message.replace("TARGET", target).replace("INPUT", input_path)
                good &= check(name, wanted in stderr, f"message {stderr!r}, expected {wanted!r}")
            ok &= good
    return ok


def closing(*numbers):
    return lambda: [os.close(n) for n in numbers]


# Standard descriptors closed at start: name, the descriptors closed, the
# arguments (OUT is an existing file holding "old", IN a Big5 file), and
# what must happen: OUT's content (None: as it was), status, the message
# (when standard error is open).
CLOSED = [
    ("closed standard input with -o", (0,), ["-f", "big5", "-o", "OUT"], None, 1,
     "cjkconv: standard input: Bad file descriptor\ncjkconv: OUT left unchanged\n"),
    ("closed standard input named -", (0,), ["-f", "big5", "-o", "OUT", "IN", "-"], None, 1,
     "cjkconv: standard input: Bad file descriptor\ncjkconv: OUT left unchanged\n"),
    ("closed standard error with -v", (2,), ["-v", "-f", "auto", "-o", "OUT", "IN"],
     utf8("zh-hant"), 0, None),
    ("closed standard input and error", (0, 2), ["-f", "big5", "-o", "OUT", "IN"],
     utf8("zh-hant"), 0, None),
    ("closed standard output", (1,), ["-f", "big5", "IN"], None, 1,
     "cjkconv: standard output: Bad file descriptor\n"),
    ("closed standard output named by -o", (1,), ["-f", "big5", "-o", "/dev/stdout", "IN"], None, 1,
     "cjkconv: /dev/stdout: Bad file descriptor\n"),
    ("closed standard output and --version", (1,), ["--version"], None, 1,
     "cjkconv: standard output: Bad file descriptor\n"),
]


def closed_descriptor_cases():
    ok = True
    for name, closed, args, expected, status, message in CLOSED:
        with tempfile.TemporaryDirectory() as tmp:
            out, big5 = os.path.join(tmp, "out.txt"), os.path.join(tmp, "in.big5")
            write(out, b"old")
            write(big5, BIG5)
            result = subprocess.run(
                [*command(CJKCONV)] + [a.replace("OUT", out).replace("IN", big5) for a in args],
                stdin=subprocess.DEVNULL, capture_output=True, timeout=60,
                preexec_fn=closing(*closed))
            stderr = result.stderr.decode(errors="replace")
            ok &= check(name, result.returncode == status, f"status {result.returncode} {stderr!r}")
            ok &= check(name, read(out) == (b"old" if expected is None else expected),
                        f"output file {read(out)[:40]!r}")
            if 2 not in closed:
                wanted = (message or "").replace("OUT", out)
                ok &= check(name, stderr == wanted, f"message {stderr!r}, expected {wanted!r}")
            ok &= check(name, leftovers(tmp, ["out.txt", "in.big5"]) == [], "files left")
    return ok


def other_user():
    """The user that the permission cases run as: nobody when we are root
    (so that permissions apply), else ourselves; None with the reason
    when nobody cannot run the tool from where it was built."""
    if os.geteuid() != 0:
        return {}, None
    import pwd
    try:
        nobody = pwd.getpwnam("nobody")
    except KeyError:
        return None, "no user nobody"
    as_nobody = {"user": nobody.pw_uid, "group": nobody.pw_gid, "extra_groups": []}
    probe = subprocess.run([*command(CJKCONV), "--version"], capture_output=True, **as_nobody)
    if probe.returncode != 0:
        return None, f"nobody cannot run {CJKCONV}"
    return as_nobody, None


def tool_missing(*tools):
    missing = [t for t in tools if not shutil.which(t)]
    return f"{', '.join(missing)} not installed" if missing else None


def getfacl(path):
    return subprocess.run(["getfacl", "-p", "--omit-header", path], capture_output=True,
                          check=True).stdout


def attribute(path, name):
    result = subprocess.run(["getfattr", "--only-values", "-n", name, path], capture_output=True)
    return result.stdout if result.returncode == 0 else None


def identity_cases():
    """Run as root, a file of another user converted in place keeps its
    owner, group, permission bits (setuid and setgid too), ACL and
    attributes."""
    reason = "not run as root" if os.geteuid() != 0 else tool_missing("setfacl", "getfacl",
                                                                      "setfattr", "getfattr")
    if reason:
        print(f"SKIPPED: identity kept in place: {reason}")
        return True
    import pwd
    import grp
    nobody = pwd.getpwnam("nobody")
    ok = True
    # name, the file's mode, its ACL entries (setfacl -m), its attribute
    for name, mode, acl, note in [
        ("owner, group and mode kept", 0o640, None, None),
        ("setuid and setgid kept with their owner", 0o6755, None, None),
        ("ACL kept", 0o640, "u:daemon:rw-,g:daemon:r--", None),
        ("ACL and attribute kept", 0o600, "u:daemon:r--", b"hello"),
    ]:
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "letter.txt")
            write(path, BIG5)
            os.chown(path, nobody.pw_uid, nobody.pw_gid)
            os.chmod(path, mode)
            if acl:
                subprocess.run(["setfacl", "-m", acl, path], check=True)
            if note:
                subprocess.run(["setfattr", "-n", "user.note", "-v", note, path], check=True)
            before, acl_before = os.stat(path), getfacl(path)
            result = run(["-f", "big5", path, "-o", path])
            after = os.stat(path)
            ok &= check(name, result.returncode == 0 and read(path) == utf8("zh-hant"), result.stderr)
            ok &= check(name, after.st_ino != before.st_ino, "not replaced by a new file")
            ok &= check(name, (after.st_uid, after.st_gid) == (nobody.pw_uid, nobody.pw_gid),
                        f"owner {after.st_uid}:{after.st_gid} ({grp.getgrgid(after.st_gid).gr_name})")
            ok &= check(name, stat.S_IMODE(after.st_mode) == stat.S_IMODE(before.st_mode),
                        f"mode {stat.S_IMODE(after.st_mode):o}, was {stat.S_IMODE(before.st_mode):o}")
            ok &= check(name, getfacl(path) == acl_before, f"ACL {getfacl(path)!r}, was {acl_before!r}")
            ok &= check(name, attribute(path, "user.note") == note, "attribute")
    return ok


def permission_cases():
    """As a user whom the permissions bind (nobody when run as root): a
    file of another owner loses setuid and setgid; a read-only target and
    a folder where no file can be made are refused, naming what refused."""
    as_user, reason = other_user()
    if reason:
        print(f"SKIPPED: permission cases: {reason}")
        return True
    ok = True
    uid = as_user.get("user", os.geteuid())
    gid = as_user.get("group", os.getegid())
    # name, the file's owner ("other": daemon, "self"), its mode, its
    # folder's mode, and what must happen: the mode after (None: the
    # file is unchanged), status, message
    cases = [
        ("setuid dropped when the owner cannot be kept", "other", 0o6777, 0o755, 0o777, 0, None),
        ("setuid and setgid kept on one's own file", "self", 0o6755, 0o755, 0o6755, 0, None),
        ("read-only target refused", "self", 0o444, 0o755, None, 1,
         "cjkconv: rod/file: cannot be written (Permission denied); rod/file left unchanged\n"),
        ("read-only folder", "self", 0o666, 0o555, None, 1,
         "cjkconv: rod/: cannot create a file here (Permission denied); rod/file left unchanged\n"),
    ]
    for name, owner, mode, folder_mode, mode_after, status, message in cases:
        if owner == "other" and not as_user:
            print(f"SKIPPED: {name}: not run as root, so no file of another owner can be made")
            continue
        with tempfile.TemporaryDirectory() as tmp:
            os.chmod(tmp, 0o755)
            folder = os.path.join(tmp, "rod")
            os.mkdir(folder)
            path = os.path.join(folder, "file")
            write(path, BIG5)
            if as_user:
                import pwd
                daemon = pwd.getpwnam("daemon")
                os.chown(folder, uid, gid)
                os.chown(path, *((daemon.pw_uid, daemon.pw_gid) if owner == "other" else (uid, gid)))
            os.chmod(path, mode)
            os.chmod(folder, folder_mode)
            result = subprocess.run([*command(CJKCONV), "-f", "big5", "rod/file", "-o", "rod/file"],
                                    capture_output=True, timeout=60, cwd=tmp, **as_user)
            os.chmod(folder, 0o755)
            after = os.stat(path)
            stderr = result.stderr.decode(errors="replace")
            ok &= check(name, result.returncode == status, f"status {result.returncode} {stderr!r}")
            ok &= check(name, stderr == (message or ""), f"message {stderr!r}")
            if mode_after is None:
                ok &= check(name, read(path) == BIG5 and stat.S_IMODE(after.st_mode) == mode,
                            "target changed")
            else:
                ok &= check(name, read(path) == utf8("zh-hant"), "content")
                ok &= check(name, stat.S_IMODE(after.st_mode) == mode_after,
                            f"mode {stat.S_IMODE(after.st_mode):o}")
            ok &= check(name, leftovers(folder, ["file"]) == [], "files left")
    return ok


def multi_file_cases():
    ok = True
    with tempfile.TemporaryDirectory() as tmp:
        a, b, missing = (os.path.join(tmp, n) for n in ("a.txt", "b.txt", "missing.txt"))
        write(a, "一".encode("cp950"))
        write(b, "二".encode("cp950"))
        result = run(["-f", "big5", a, missing, b])
        stderr = result.stderr.decode()
        ok &= check("every input tried", result.returncode == 1
                    and result.stdout == "一二".encode(), f"{result.returncode} {result.stdout!r}")
        ok &= check("missing input named", stderr == f"cjkconv: {missing}: No such file or directory\n",
                    repr(stderr))
        out = os.path.join(tmp, "out.txt")
        write(out, b"old")
        result = run(["-f", "big5", "-o", out, a, missing, b])
        ok &= check("every input tried with -o", result.returncode == 1 and read(out) == b"old"
                    and f"{out} left unchanged" in result.stderr.decode(), result.stderr)
        # a message names the file it is about
        write(b, b"x\xff")
        result = run(["-f", "big5", a, b])
        ok &= check("bad input names its file", result.stderr.decode() ==
                    f"cjkconv: {b}: invalid big5 byte FF at offset 1\n", result.stderr)
        write(b, b"x\xa4")
        result = run(["-c", "-f", "big5", a, b, b])
        ok &= check("one count for all files", result.stderr ==
                    b"cjkconv: 2 characters replaced by U+FFFD\n", result.stderr)
        result = run(["-f", "big5", a, b])
        ok &= check("cut off input names its file", result.stderr.decode() ==
                    f"cjkconv: incomplete character at end of {b} (byte A4 at offset 1)\n",
                    result.stderr)
    return ok


def detect_file_cases():
    """--detect over several files, one missing; -f auto over several files,
    each detected on its own, with -o when one cannot be told."""
    ok = True
    with tempfile.TemporaryDirectory() as tmp:
        files = [(f"{number}.txt", text, answer)
                 for number, (_, text, answer, _) in enumerate(DETECTED)]
        for name, text, _ in files:
            write(os.path.join(tmp, name), text)
        missing = os.path.join(tmp, "missing.txt")
        paths = [os.path.join(tmp, name) for name, _, _ in files]
        result = run(["--detect", paths[0], missing] + paths[1:])
        expected = "".join(f"{path}: {answer}\n" for path, (_, _, answer) in zip(paths, files))
        ok &= check("--detect over several files", result.returncode == 1
                    and result.stdout.decode() == expected, result.stdout)
        ok &= check("--detect reports the missing file", result.stderr.decode() ==
                    f"cjkconv: {missing}: No such file or directory\n", result.stderr)
        decided = [p for p, (_, _, answer) in zip(paths[:5], files) if answer != "unknown"]
        result = run(["--detect"] + decided)
        ok &= check("--detect status 0 when all are told", result.returncode == 0
                    and result.stderr == b"", result.stderr)
        result = run(["--detect", "/"])
        ok &= check("--detect on a folder", result.returncode == 1 and result.stdout == b""
                    and result.stderr == b"cjkconv: /: Is a directory\n", result.stderr)

        big5, gb, uhc = (os.path.join(tmp, n) for n in ("letter.big5", "note.gb", "memo.uhc"))
        write(big5, BIG5)
        write(gb, GB)
        write(uhc, UHC)
        result = run(["-v", "-f", "auto", big5, gb, missing, uhc])
        ok &= check("-f auto detects each file", result.returncode == 1 and result.stdout ==
                    utf8("zh-hant") + utf8("zh-hans") + utf8("ko"), result.stderr)
        ok &= check("-f auto -v names each file", result.stderr.decode() ==
                    f"cjkconv: {big5}: detected big5\ncjkconv: {gb}: detected gb2312\n"
                    f"cjkconv: {missing}: No such file or directory\n"
                    f"cjkconv: {uhc}: detected uhc\n", result.stderr)
        # one input cannot be told: the run stops and -o keeps its target
        ambiguous = os.path.join(tmp, "notes.txt")
        write(ambiguous, BIG5_OR_UHC)
        out = os.path.join(tmp, "out.txt")
        write(out, b"old")
        result = run(["-f", "auto", "-o", out, big5, ambiguous, gb])
        ok &= check("-f auto undecided with -o", result.returncode == 1 and read(out) == b"old"
                    and result.stderr.decode() ==
                    f"cjkconv: {ambiguous}: unknown (big5 or uhc): cannot tell its encoding; "
                    f"name it with -f\ncjkconv: {out} left unchanged\n", result.stderr)
        ok &= check("no temporary file left", leftovers(tmp, [n for n, _, _ in files] + [
            "letter.big5", "note.gb", "memo.uhc", "notes.txt", "out.txt"]) == [])
        # in place, detected
        result = run(["-f", "auto", big5, "-o", big5])
        ok &= check("-f auto in place", result.returncode == 0 and read(big5) == utf8("zh-hant"),
                    result.stderr)
    return ok


def detect_stream_cases():
    """-f auto reads a pipe only as far as the decision needs: with 9000
    bytes of Big5 written and the pipe still open, it has already decided."""
    text = BIG5 * (9000 // len(BIG5))
    proc = subprocess.Popen([*command(CJKCONV), "-v", "-f", "auto"], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    proc.stdin.write(text)
    proc.stdin.flush()
    ready, _, _ = select.select([proc.stderr], [], [], 60)
    said = os.read(proc.stderr.fileno(), 200) if ready else b""
    out, err = proc.communicate(text, timeout=60)
    ok = check("-f auto decides before the pipe ends", said ==
               b"cjkconv: standard input: detected big5\n", said)
    ok &= check("-f auto converts all of the pipe", proc.returncode == 0
                and out == (text * 2).decode("cp950").encode() and err == b"", err)
    return ok


def informational_cases():
    ok = True
    result = run(["--help"])
    ok &= check("--help", result.returncode == 0 and result.stdout.startswith(b"usage: cjkconv"))
    # standard output is checked to its end
    for args in (["--help"], ["--version"], ["-l"], ["-f", "big5"], ["--detect"]):
        with open("/dev/full", "wb") as full:
            result = subprocess.run(command(CJKCONV) + args, input=BIG5, stdout=full,
                                    stderr=subprocess.PIPE, timeout=60)
        ok &= check(f"{args} >/dev/full", result.returncode == 1
                    and b"standard output: No space left" in result.stderr, result.stderr)
    for args in (["--version"], ["-V"]):
        result = run(args)
        ok &= check(f"{args}", result.returncode == 0 and b"1.0.0" in result.stdout)
    result = run(["-?"])
    ok &= check("-?", result.returncode == 0 and result.stdout == run(["--help"]).stdout)
    for args in (["-l"], ["--list"]):
        result = run(args)
        listed = result.stdout.decode()
        ok &= check(f"{args} lists every name", result.returncode == 0 and all(
            name.lower() in listed for names, _, _ in NAMES for name in names), listed)
    return ok


def main():
    ok = table_cases()
    for cases in (hz_python_cases, iconv_cases, file_cases, in_place_cases, signal_cases,
                  nothing_left_cases, long_name_cases, target_cases, output_cases,
                  closed_descriptor_cases, identity_cases, permission_cases, multi_file_cases,
                  detect_file_cases, detect_stream_cases):
        ok = cases() and ok
    ok = informational_cases() and ok
    print("all cjkconv cases passed" if ok else "some cjkconv cases failed")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
