#!/usr/bin/env python3
"""glibc's own iconv command, and iconv(3) from Python through ctypes,
converting through our gconv module: every name both ways on the samples,
chains through UTF-16LE and ISO-8859-1, proof that our converter (not
glibc's) answers, glibc's aliases kept, error positions as Python's strict
codecs give them, and -c skipping under a time limit.  Each conversion is
compared with cjkconv over the same core.

Usage: gconv_command_test.py GCONV_DIR CJKCONV SAMPLES_DIR [php]
(with "php": PHP's iconv() only, skipped where PHP is not installed)"""
import ctypes
import ctypes.util
import os
import random
import shutil
import subprocess
import sys

GCONV_DIR, CJKCONV, SAMPLES = sys.argv[1:4]
ICONV = shutil.which("iconv")

# Our iconv names, the cjkconv name of the same conversion, the sample.
NAMES = [
    ("HZ-GB-2312", "hz", "zh-hans-hz.hz.txt", "zh-hans-hz.utf-8.txt"),
    ("HZ", "hz", "zh-hans-hz.hz.txt", "zh-hans-hz.utf-8.txt"),
    ("EUC-CN", "gb2312", "zh-hans.gb2312.txt", "zh-hans.utf-8.txt"),
    ("GB2312", "gb2312", "zh-hans.gb2312.txt", "zh-hans.utf-8.txt"),
    ("CSGB2312", "gb2312", "zh-hans.gb2312.txt", "zh-hans.utf-8.txt"),  # glibc's alias
    ("CJKCODESHIMS-GB2312", "gb2312", "zh-hans.gb2312.txt", "zh-hans.utf-8.txt"),
    ("CP950", "big5", "zh-hant.big5.txt", "zh-hant.utf-8.txt"),
    ("CJKCODESHIMS-BIG5", "big5", "zh-hant.big5.txt", "zh-hant.utf-8.txt"),
    ("UHC", "uhc", "ko.uhc.txt", "ko.utf-8.txt"),
    ("CP949", "uhc", "ko.uhc.txt", "ko.utf-8.txt"),
    ("MSCP949", "uhc", "ko.uhc.txt", "ko.utf-8.txt"),  # glibc's alias
    ("CJKCODESHIMS-UHC", "uhc", "ko.uhc.txt", "ko.utf-8.txt"),
]
# Python's strict codec for the error positions.
PYTHON_CODEC = {"hz": "hz", "gb2312": "gb2312", "big5": "cp950", "uhc": "cp949"}

failures = []


def check(what, ok, detail=""):
    if not ok:
        failures.append(f"{what}: {detail}")
    return ok


def env(with_module=True):
    e = dict(os.environ)
    # The iconv command is not instrumented: a sanitizer build's module
    # needs the runtime loaded first.
    runtime = os.environ.get("CJK_SANITIZER_RUNTIME")
    if runtime:
        e["LD_PRELOAD"] = runtime
        e["ASAN_OPTIONS"] = "detect_leaks=0"
    else:
        e.pop("LD_PRELOAD", None)
    if with_module:
        e["GCONV_PATH"] = GCONV_DIR
    else:
        e.pop("GCONV_PATH", None)
    return e


def iconv(args, data, with_module=True, timeout=60):
    return subprocess.run([ICONV] + args, input=data, capture_output=True, env=env(with_module),
                          timeout=timeout)


def cjkconv(args, data):
    r = subprocess.run([CJKCONV] + args, input=data, capture_output=True, timeout=60)
    return r.stdout


def read(name):
    with open(os.path.join(SAMPLES, name), "rb") as f:
        return f.read()


def samples_both_ways():
    for name, ours, legacy_file, utf8_file in NAMES:
        legacy, text = read(legacy_file), read(utf8_file)
        r = iconv(["-f", name, "-t", "UTF-8"], legacy)
        check(f"{name} to UTF-8", r.returncode == 0 and r.stdout == text, r.stderr)
        r = iconv(["-f", "UTF-8", "-t", name], text)
        check(f"UTF-8 to {name}", r.returncode == 0 and r.stdout == cjkconv(["-t", ours], text),
              r.stderr)
        # Chained with a module glibc loads from a file (UTF-16LE) and with
        # its internal UCS-4 both ways.
        r = iconv(["-f", name, "-t", "UTF-16LE"], legacy)
        check(f"{name} to UTF-16LE", r.returncode == 0
              and r.stdout == text.decode().encode("utf-16-le"), r.stderr)
        r = iconv(["-f", "UTF-16LE", "-t", name], text.decode().encode("utf-16-le"))
        check(f"UTF-16LE to {name}", r.returncode == 0 and r.stdout == cjkconv(["-t", ours], text),
              r.stderr)
        latin = "Prix: 3 × 5 ± 1 °C §2\n"
        r = iconv(["-f", "ISO-8859-1", "-t", name], latin.encode("latin-1"))
        check(f"ISO-8859-1 to {name}", r.returncode == 0
              and r.stdout == cjkconv(["-t", ours], latin.encode()), r.stderr)
        r = iconv(["-f", name, "-t", "ISO-8859-1"], cjkconv(["-t", ours], latin.encode()))
        check(f"{name} to ISO-8859-1", r.returncode == 0 and r.stdout == latin.encode("latin-1"),
              r.stderr)


def ours_answers():
    # Code page 950 as our table has it, where glibc's CP950 (its BIG5) differs.
    r = iconv(["-f", "CP950", "-t", "UTF-8"], b"\xC6\xA1")
    check("C6A1 decoded by our CP950", r.stdout == "\u2460".encode(), r.stdout)
    r = iconv(["-f", "UTF-8", "-t", "CP950"], "\u00A2".encode())
    check("U+00A2 encoded by our CP950", r.returncode == 0 and r.stdout == b"\xA2\x46", r.stderr)
    r = iconv(["-f", "HZ", "-t", "UTF-8"], b"~{0!~}", with_module=False)
    check("glibc alone has no HZ", r.returncode != 0, r.stdout)
    # glibc's own converters still answer for their names.
    r = iconv(["-f", "BIG5", "-t", "UTF-8"], b"\xC6\xA1")
    check("glibc's BIG5 kept", r.returncode == 0 and r.stdout == "\uF6B1".encode(), r.stdout)
    r = iconv(["-f", "EUC-KR", "-t", "UHC"], "한국".encode("euc-kr"))
    check("EUC-KR to our UHC", r.returncode == 0 and r.stdout == "한국".encode("cp949"), r.stderr)


def error_positions():
    rng = random.Random(7)
    for name, ours, legacy_file, _ in NAMES:
        codec = PYTHON_CODEC[ours]
        legacy = read(legacy_file)[:300]
        for _ in range(12):
            at = rng.randrange(len(legacy))
            broken = legacy[:at] + b"\xFF" + legacy[at:]
            try:
                broken.decode(codec)
                continue
            except UnicodeDecodeError as e:
                expected = e.start
            r = iconv(["-f", name, "-t", "UTF-8"], broken)
            check(f"{name} error position", r.returncode == 1 and
                  f"at position {expected}".encode() in r.stderr, r.stderr)
        # A character with no code: its offset in the UTF-8 input.
        text = "ab中\U0001F600cd".encode()
        r = iconv(["-f", "UTF-8", "-t", name], text)
        check(f"to {name}: no code", r.returncode == 1 and b"at position 5" in r.stderr, r.stderr)
        # Cut at the end.
        r = iconv(["-f", "UTF-8", "-t", name], "中".encode()[:2])
        check(f"to {name}: cut character", r.returncode == 1 and b"incomplete" in r.stderr,
              r.stderr)


def skipping():
    # -c and //IGNORE skip each bad sequence once and end (never loop):
    # the sequences that cjkconv -c replaces by U+FFFD, as the core cuts
    # them (a lead byte takes the byte after it, as the library's grammar has
    # it, where Python's codecs skip the lead byte alone).
    bad = b"\xB0\xA1\xFF\xFFab\x80\xB0\xA1\xA4\x40\x81"
    for name, ours in (("EUC-CN", "gb2312"), ("CP950", "big5"), ("UHC", "uhc")):
        for args in (["-c", "-f", name, "-t", "UTF-8"], ["-f", name, "-t", "UTF-8//IGNORE"]):
            r = iconv(args, bad * 1000, timeout=20)
            expected = cjkconv(["-c", "-f", ours], bad * 1000).replace("\uFFFD".encode(), b"")
            check(f"{' '.join(args)} skips", r.stdout == expected, r.stdout[:40])
    r = iconv(["-c", "-f", "UTF-8", "-t", "CP950"], "中\U0001F600文\xff".encode() * 500, timeout=20)
    check("-c to CP950 skips", r.stdout == "中文".encode("cp950") * 500, r.stdout[:40])


# Run in a Python of its own: glibc reads GCONV_PATH once, when a process
# first converts (Python's start-up already has).
CTYPES_PROGRAM = r"""
import ctypes, ctypes.util, sys
libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
libc.iconv_close.argtypes = [ctypes.c_void_p]
cd = libc.iconv_open(b"UTF-8", b"HZ-GB-2312")
if cd in (None, ctypes.c_void_p(-1).value):
    sys.exit("iconv_open failed")
src = sys.stdin.buffer.read()
inbuf = ctypes.create_string_buffer(src, len(src))
out = ctypes.create_string_buffer(len(src) * 3)
inp, outp = ctypes.c_char_p(ctypes.addressof(inbuf)), ctypes.c_char_p(ctypes.addressof(out))
inleft, outleft = ctypes.c_size_t(len(src)), ctypes.c_size_t(len(out))
n = libc.iconv(cd, ctypes.byref(inp), ctypes.byref(inleft), ctypes.byref(outp),
               ctypes.byref(outleft))
if n != 0 or inleft.value != 0:
    sys.exit("iconv stopped")
sys.stdout.buffer.write(out.raw[:len(out) - outleft.value])
libc.iconv_close(cd)
"""


def through_ctypes():
    r = subprocess.run([sys.executable, "-c", CTYPES_PROGRAM], input=read("zh-hans-hz.hz.txt"),
                       capture_output=True, env=env(), timeout=60)
    check("HZ through ctypes", r.returncode == 0 and r.stdout == read("zh-hans-hz.utf-8.txt"),
          r.stderr)


PHP_PROGRAM = r"""
$hz = file_get_contents("php://stdin");
echo iconv("HZ-GB-2312", "UTF-8", $hz);
echo iconv("UTF-8", "CP950", "\u{A2}");
$bad = @iconv("CP950", "UTF-8", "a\xFF");
echo $bad === false ? "false" : "converted";
"""


def through_php():
    r = subprocess.run(["php", "-r", PHP_PROGRAM], input=read("zh-hans-hz.hz.txt"),
                       capture_output=True, env=env(), timeout=60)
    check("PHP's iconv()", r.returncode == 0 and
          r.stdout == read("zh-hans-hz.utf-8.txt") + b"\xA2\x46false", r.stdout[-20:] + r.stderr)


def main():
    if ICONV is None:
        print("SKIPPED: no iconv command")
        return 77
    parts = (samples_both_ways, ours_answers, error_positions, skipping, through_ctypes)
    if sys.argv[4:] == ["php"]:
        if shutil.which("php") is None:
            print("SKIPPED: PHP is not installed (Debian's php-cli)")
            return 77
        if os.environ.get("CJK_SANITIZER_RUNTIME"):
            # A sanitizer build's module needs the runtime in PHP, which
            # refuses PHP's extensions (loaded with RTLD_DEEPBIND).
            print("SKIPPED: PHP cannot load its extensions beside the sanitizer runtime")
            return 77
        parts = (through_php,)
    for part in parts:
        part()
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
