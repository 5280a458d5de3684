#!/usr/bin/env python3
"""cjkconv over a conversion library that converts nothing: every stage
must stop with "cjkconv: internal error: ..." and status 1, at once, for a
text that fills its buffers and for a short one, never dropping the text
and ending as if it had been converted.  Usage: cjkconv_internal_error_test.py CJKCONV SHIM"""
import os
import subprocess
import sys
import tempfile

from emulation import command
CASES = [
    # name, arguments, input
    ("encoder, long text", ["-f", "utf-8", "-t", "big5"], "中文字".encode() * 200000),
    ("encoder, short text", ["-f", "utf-8", "-t", "big5"], "中文".encode()),
    ("decoder, long text", ["-f", "big5", "-t", "utf-8"], b"\xA4\xA4\xA4\xE5" * 200000),
    ("decoder, short text", ["-f", "big5", "-t", "utf-8"], b"\xA4\xA4"),
    ("HZ decoder, short text", ["-f", "hz", "-t", "utf-8"], b"~{0!~}"),
]


def main():
    cjkconv, shim = sys.argv[1], sys.argv[2]
    env = dict(os.environ)
    env["LD_PRELOAD"] = " ".join(p for p in (os.environ.get("CJK_SANITIZER_RUNTIME"), shim) if p)
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for name, args, data in CASES:
            target = os.path.join(tmp, "out")
            try:
                r = subprocess.run([*command(cjkconv), *args, "-o", target], input=data, env=env,
                                   capture_output=True, timeout=60)
            except subprocess.TimeoutExpired:
                failures.append(f"{name}: still running after 60 s")
                continue
            if r.returncode != 1:
                failures.append(f"{name}: status {r.returncode}, not 1")
            if not r.stderr.startswith(b"cjkconv: internal error: "):
                failures.append(f"{name}: message {r.stderr!r}")
            if os.path.exists(target) and os.path.getsize(target) > 0:
                failures.append(f"{name}: wrote output that the library never gave")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
