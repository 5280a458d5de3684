#!/usr/bin/env python3
"""The demo behind `cmake --workflow --preset demo`: converts each bundled
sample to UTF-8 and back with cjkconv, shows that nothing changes on the
way, and redirects the example client to libcjkcodeshims with strpatch."""

import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import redirect  # noqa: E402

# file stem, encoding name for cjkconv, encoding of the file, title
SAMPLES = [
    ("zh-hans", "gb2312", "gb2312", "Simplified Chinese, GB 2312"),
    ("zh-hans-hz", "hz", "hz", "Simplified Chinese, HZ"),
    ("zh-hant", "big5", "big5", "Traditional Chinese, Big5"),
    ("ko", "uhc", "uhc", "Korean, Unified Hangul Code"),
]


def run(args, data):
    return subprocess.run(args, input=data, capture_output=True)


def show_text(data):
    for line in data.decode("utf-8").splitlines():
        print(f"    | {line}")


def round_trips(cjkconv, samples):
    ok = True
    for stem, encoding, suffix, title in SAMPLES:
        original = open(os.path.join(samples, f"{stem}.{suffix}.txt"), "rb").read()
        expected = open(os.path.join(samples, f"{stem}.utf-8.txt"), "rb").read()
        print(f"\n== {title}: samples/{stem}.{suffix}.txt ({len(original)} bytes)")
        print(f"$ cjkconv -f {encoding} -t utf-8 samples/{stem}.{suffix}.txt")
        utf8 = run([cjkconv, "-f", encoding, "-t", "utf-8"], original)
        if utf8.returncode != 0 or utf8.stdout != expected:
            print(f"    FAILED: status {utf8.returncode}, {utf8.stderr.decode().strip()}")
            ok = False
            continue
        show_text(utf8.stdout)
        print(f"$ cjkconv -f {encoding} -t utf-8 samples/{stem}.{suffix}.txt | cjkconv -t {encoding}")
        back = run([cjkconv, "-f", "utf-8", "-t", encoding], utf8.stdout)
        exact = back.returncode == 0 and back.stdout == original
        verdict = f"back to {encoding}: all {len(original)} bytes identical"
        print(f"    round trip exact: {verdict}" if exact else
              f"    round trip FAILED: status {back.returncode}, {back.stderr.decode().strip()}")
        ok = ok and exact
    return ok


def show_redirect(strpatch, client, samples):
    big5 = open(os.path.join(samples, "zh-hant.big5.txt"), "rb").read()
    expected = open(os.path.join(samples, "zh-hant.utf-8.txt"), "rb").read()
    print("\n== Redirecting an existing program: textconv-client")
    print("It calls convert_to_utf8 from libtextencoding.so, whose stand-in knows no Big5:")
    print("$ textconv-client to 4 <samples/zh-hant.big5.txt")
    before = run([client, "to", "4"], big5)
    print(f"    status {before.returncode}: {before.stderr.decode().strip()}")

    target = os.path.join(os.path.dirname(client), "textconv-client-cjk")
    for command in redirect.strpatch_commands("textconv-client", "textconv-client-cjk"):
        print(f"$ {command}")
    statuses = redirect.redirect(strpatch, client, target)
    print(f"    strpatch statuses (replacements made): {statuses}")
    print("$ textconv-client-cjk to 4 <samples/zh-hant.big5.txt")
    after = run([target, "to", "4"], big5)
    ok = before.returncode != 0 and all(s >= 1 for s in statuses) and after.returncode == 0 \
        and after.stdout == expected
    if after.returncode == 0:
        show_text(after.stdout)
    print(f"    redirect {'works' if ok else 'FAILED'}: the same binary, now converting Big5 "
          "through libcjkcodeshims.so")
    return ok


def show_iconv(gconv, samples):
    """glibc's own iconv command reading HZ, which glibc lacks, through our
    gconv module."""
    print("\n== Every iconv(3) program: glibc's iconv command through our gconv module")
    print(f"$ GCONV_PATH={gconv} iconv -f hz -t utf-8 samples/zh-hans-hz.hz.txt")
    with open(os.path.join(samples, "zh-hans-hz.hz.txt"), "rb") as f:
        hz = f.read()
    with open(os.path.join(samples, "zh-hans-hz.utf-8.txt"), "rb") as f:
        expected = f.read()
    env = dict(os.environ, GCONV_PATH=gconv)
    result = subprocess.run(["iconv", "-f", "hz", "-t", "utf-8"], input=hz, capture_output=True,
                            env=env)
    if result.returncode != 0:
        print(f"    FAILED: status {result.returncode}, {result.stderr.decode().strip()}")
        return False
    show_text(result.stdout)
    ok = result.stdout == expected
    print(f"    same text as cjkconv gives: {'yes' if ok else 'NO'}")
    return ok


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for name in ("cjkconv", "strpatch", "client", "samples"):
        parser.add_argument(f"--{name}", required=True)
    parser.add_argument("--gconv", help="the build's gconv folder, when it has the module")
    args = parser.parse_args()
    ok = round_trips(args.cjkconv, args.samples)
    ok = show_redirect(args.strpatch, args.client, args.samples) and ok
    if args.gconv and shutil.which("iconv"):
        ok = show_iconv(args.gconv, args.samples) and ok
    print("\nDemo " + ("finished: every check passed." if ok else "FAILED."))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
