#!/usr/bin/env python3
"""A per-kernel test program asked for a kernel this machine cannot run
must run no test and end with the skip code (77), which CTest reports as
skipped, and the library must say on standard error which kernel runs
instead: a misspelt name, and FOREIGN, a kernel of another architecture.
Usage: kernel_skip_test.py PROGRAM FOREIGN"""
import os
import subprocess
import sys

from emulation import command
SKIP_EXIT_CODE = 77


def run(program, kernel):
    env = dict(os.environ, CJKCODESHIMS_KERNEL=kernel)
    return subprocess.run(command(program), env=env, capture_output=True, text=True, timeout=120)


def main():
    program, foreign = sys.argv[1:3]
    failures = []
    # A name no kernel has (a typo), one spelt as no kernel is spelt, and a
    # kernel that this machine cannot run.
    for kernel, reason in (("nonesuch", "no such kernel"), ("AVX2", "no such kernel"),
                           (foreign, "this processor cannot run it")):
        r = run(program, kernel)
        if r.returncode != SKIP_EXIT_CODE:
            failures.append(f"{kernel}: exit status {r.returncode}, not {SKIP_EXIT_CODE}")
        if f"SKIPPED: kernel {kernel} is not available" not in r.stdout:
            failures.append(f"{kernel}: no skip reason on standard output: {r.stdout!r}")
        if "[ RUN" in r.stdout:
            failures.append(f"{kernel}: a test ran")
        lines = [l for l in r.stderr.splitlines() if l.startswith("libcjkcodeshims:")]
        if len(lines) != 1 or f"CJKCODESHIMS_KERNEL={kernel}: {reason}" not in lines[0] \
                or "; running " not in lines[0]:
            failures.append(f"{kernel}: not one line naming the kernel that runs: {r.stderr!r}")
    # The kernel it runs anyway is not skipped.
    r = run(program, "scalar")
    if r.returncode != 0 or "[  PASSED  ]" not in r.stdout or "libcjkcodeshims:" in r.stderr:
        failures.append(f"scalar: exit status {r.returncode}, stderr {r.stderr!r}")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
