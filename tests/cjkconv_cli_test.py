#!/usr/bin/env python3
"""cjkconv through its command line: a table of cases, each run with its
input on standard input and checked for status, output and message.
Expected texts come from Python's codecs, which agree with our tables on
every character used here.

    cjkconv_cli_test.py CJKCONV SAMPLES_DIR
"""

import os
import subprocess
import sys
import tempfile

CJKCONV, SAMPLES = sys.argv[1], sys.argv[2]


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
    ("hz to utf-8", ["-f", "gb2312", "-t", "utf-8"], HZ, utf8("zh-hans-hz"), 0, None),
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
    ("utf-8 to utf-8 copies", [], b"any \x80 bytes", b"any \x80 bytes", 0, None),
    # legacy to legacy, through UTF-8
    ("big5 to gb2312", ["-f", "big5", "-t", "gb2312"], BIG5,
     TEXT["zh-hant"].encode("gb2312", "replace"), 0, None),
    ("hz to big5", ["-f", "gb2312", "-t", "big5"], HZ,
     TEXT["zh-hans-hz"].encode("cp950", "replace"), 0, None),
    ("uhc to big5", ["-f", "uhc", "-t", "big5"], UHC, TEXT["ko"].encode("cp950", "replace"), 0, None),
    ("gb2312 to uhc", ["-f", "gb2312", "-t", "uhc"], GB,
     TEXT["zh-hans"].encode("cp949", "replace"), 0, None),
    ("uhc to big5 with a high substitute", ["-f", "uhc", "-t", "big5", "-s", "0xA1"],
     "한 中".encode("cp949"), b"\xA1 \xA4\xA4", 0, None),
    # the substitute byte
    ("unencodable becomes ?", ["-t", "big5"], "A\u00E9\U0001F600B".encode(), b"A??B", 0, None),
    ("-s character", ["-t", "big5", "-s", "*"], "A\u00E9B".encode(), b"A*B", 0, None),
    ("-s hexadecimal", ["-t", "uhc", "-s", "0x1A"], "A\u00E9B".encode(), b"A\x1AB", 0, None),
    ("-s decimal", ["-t", "uhc", "-s", "42"], "A\u00E9B".encode(), b"A*B", 0, None),
    ("-s digit stands for itself", ["-t", "uhc", "-s", "0"], "\u00E9".encode(), b"0", 0, None),
    ("-s zero byte", ["-t", "uhc", "-s", "0x0"], "\u00E9".encode(), b"\x00", 0, None),
    ("-s into utf-8", ["-f", "big5", "-s", "#"], b"A\x80B", b"A#B", 0, None),
    ("-s out of range", ["-t", "uhc", "-s", "256"], b"", b"", 2, "-s needs"),
    # invalid and cut-off UTF-8
    ("invalid byte stops", ["-t", "big5"], b"hello\x80world", b"hello", 1,
     "cjkconv: invalid UTF-8 byte 0x80 at offset 5"),
    ("invalid byte after Chinese", ["-t", "gb2312"], "\u4E00".encode() + b"\xFF",
     "\u4E00".encode("gb2312"), 1, "invalid UTF-8 byte 0xff at offset 3"),
    ("-c substitutes invalid bytes", ["-c", "-t", "big5"], b"hello\x80world\xFE",
     b"hello?world?", 0, None),
    ("-c with -s", ["-c", "-s", "_", "-t", "uhc"], b"a\xBFb", b"a_b", 0, None),
    ("cut off at the end stops", ["-t", "uhc"], b"abc\xE4\xB8", b"abc", 1,
     "invalid UTF-8 byte 0xe4 at offset 3"),
    ("-c cut off at the end", ["-c", "-t", "uhc"], b"abc\xE4\xB8", b"abc?", 0, None),
    ("offset far into the input", ["-t", "big5"], b"a" * 200000 + b"\x80", b"a" * 200000, 1,
     "invalid UTF-8 byte 0x80 at offset 200000"),
    ("legacy input never fails", ["-f", "big5"], b"A\xA4", b"A?", 0, None),
    ("hz cut off inside a pair", ["-f", "gb2312"], b"~{0!0", "\u554A?".encode(), 0, None),
    ("hz escapes only", ["-f", "gb2312"], b"~{~}" * 50000, b"", 0, None),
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
    ("large hz to utf-8", ["-f", "gb2312"], BIG_SIMPLIFIED.encode("hz"),
     BIG_SIMPLIFIED.encode(), 0, None),
    ("large utf-8 to gb2312", ["-t", "gb2312"], BIG_SIMPLIFIED.encode(),
     BIG_SIMPLIFIED.encode("gb2312"), 0, None),
    ("large utf-8 to big5", ["-t", "big5"], BIG.encode(), BIG.encode("cp950", "replace"), 0, None),
    ("large big5 to utf-8", ["-f", "big5"], BIG.encode("cp950", "replace"),
     BIG.encode("cp950", "replace").decode("cp950").encode(), 0, None),
    ("large utf-8 to uhc", ["-t", "uhc"], BIG.encode(), BIG.encode("cp949", "replace"), 0, None),
    ("large uhc to utf-8", ["-f", "uhc"], BIG.encode("cp949", "replace"),
     BIG.encode("cp949", "replace").decode("cp949").encode(), 0, None),
    ("large uhc to gb2312", ["-f", "uhc", "-t", "gb2312"], BIG.encode("cp949", "replace"),
     BIG.encode("cp949", "replace").decode("cp949").encode("gb2312", "replace"), 0, None),
]


def run(args, stdin=b""):
    return subprocess.run([CJKCONV] + args, input=stdin, capture_output=True, timeout=120)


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


def file_cases():
    ok = True
    with tempfile.TemporaryDirectory() as tmp:
        big5 = os.path.join(tmp, "a.big5")
        with open(big5, "wb") as f:
            f.write(BIG5)
        out = os.path.join(tmp, "out.txt")
        result = run(["-f", "big5", "-o", out, big5, "-", big5], b"\xA4\xA4")
        ok &= check("-o with several files and -", result.returncode == 0 and result.stdout == b"")
        with open(out, "rb") as f:
            ok &= check("-o content", f.read() == utf8("zh-hant") + "中".encode() + utf8("zh-hant"))
        # each file is a text of its own: an open HZ section ends with it
        hz = os.path.join(tmp, "open.hz")
        with open(hz, "wb") as f:
            f.write(b"~{0!")
        result = run(["-f", "gb2312", hz, hz])
        ok &= check("hz section ends with its file", result.stdout == "啊啊".encode())
    return ok


def informational_cases():
    ok = True
    result = run(["--help"])
    ok &= check("--help", result.returncode == 0 and result.stdout.startswith(b"usage: cjkconv"))
    result = run(["--version"])
    ok &= check("--version", result.returncode == 0 and b"1.0.0" in result.stdout)
    result = run(["-l"])
    listed = result.stdout.decode()
    ok &= check("-l", result.returncode == 0 and all(
        name in listed for name in ("gb2312", "euc-cn", "big5", "cp950", "uhc", "cp949", "utf-8")))
    return ok


def main():
    ok = table_cases()
    ok = file_cases() and ok
    ok = informational_cases() and ok
    print("all cjkconv cases passed" if ok else "some cjkconv cases failed")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
