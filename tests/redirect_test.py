#!/usr/bin/env python3
"""The redirect, end to end: the example client of libtextencoding.so
cannot decode Big5 with the stand-in; a copy patched by strpatch alone
(three runs, each replacing at least one name) converts Big5, GB 2312 with
HZ and UHC in both directions through libcjkcodeshims.so.

    redirect_test.py STRPATCH CLIENT EXAMPLES_DIR SAMPLES_DIR
"""

import os
import subprocess
import sys

from emulation import command
STRPATCH, CLIENT, EXAMPLES, SAMPLES = sys.argv[1:5]
sys.path.insert(0, EXAMPLES)
import redirect  # noqa: E402


def sample(name):
    with open(os.path.join(SAMPLES, name), "rb") as f:
        return f.read()


def run(binary, direction, conversion, data):
    return subprocess.run([*command(binary), direction, str(conversion)], input=data,
                          capture_output=True, timeout=60)


def main():
    failures = []

    def check(what, condition):
        if not condition:
            failures.append(what)

    big5 = sample("zh-hant.big5.txt")
    before = run(CLIENT, "to", 4, big5)
    check("the stand-in alone must not decode Big5", before.returncode != 0)
    latin1 = run(CLIENT, "to", 0, b"caf\xE9")
    check("the unpatched client works through the stand-in",
          latin1.returncode == 0 and latin1.stdout == "café".encode())

    # Beside the original, so that its RUNPATH ($ORIGIN/../lib) finds the library.
    target = os.path.join(os.path.dirname(CLIENT), "textconv-client.redirect-test")
    statuses = redirect.redirect(command(STRPATCH), CLIENT, target)
    check(f"every strpatch run replaces at least one name: {statuses}",
          len(statuses) == 3 and all(1 <= s < 255 for s in statuses))
    with open(CLIENT, "rb") as f:
        original = f.read()
    with open(target, "rb") as f:
        patched = f.read()
    check("the patched copy keeps its length", len(patched) == len(original))
    for old, new in redirect.RENAMES:
        check(f"{old.decode()} is gone", old not in patched)
        check(f"{new.decode()} is named", new in patched)

    cases = [  # conversion, legacy sample, UTF-8 sample, what encoding gives back
        (4, "zh-hant.big5.txt", "zh-hant.utf-8.txt", "zh-hant.big5.txt"),
        (16, "zh-hans.gb2312.txt", "zh-hans.utf-8.txt", "zh-hans.gb2312.txt"),
        (16, "zh-hans-hz.hz.txt", "zh-hans-hz.utf-8.txt", None),
        (6, "ko.uhc.txt", "ko.utf-8.txt", "ko.uhc.txt"),
    ]
    for conversion, legacy, utf8, back in cases:
        decoded = run(target, "to", conversion, sample(legacy))
        check(f"{legacy} decodes with conversion {conversion}: {decoded.stderr!r}",
              decoded.returncode == 0 and decoded.stdout == sample(utf8))
        encoded = run(target, "from", conversion, sample(utf8))
        expected = sample(back) if back else \
            sample(utf8).decode("utf-8").encode("gb2312")  # HZ comes back as plain EUC-CN
        check(f"{utf8} encodes with conversion {conversion}: {encoded.stderr!r}",
              encoded.returncode == 0 and encoded.stdout == expected)
    latin1 = run(target, "to", 0, b"caf\xE9")
    check("other numbers still reach the platform library",
          latin1.returncode == 0 and latin1.stdout == "café".encode())

    os.remove(target)
    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
