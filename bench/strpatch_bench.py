#!/usr/bin/env python3
"""Times strpatch against sed and perl doing the same substitution.

usage: strpatch_bench.py PATH_TO_STRPATCH [SIZE_MB]

Generates two binary files of SIZE_MB (default 100) random bytes in a
temporary folder, one with sparse hits (one per 64 KiB) and one with dense
hits (one every 8 bytes), runs each tool twice over each file (the rounds
taking the tools in turn, the best time counting), checks that all
of them produce the same output, and prints the times and the ratios to
strpatch. cat, which substitutes nothing, shows the ceiling of plain copying;
GNU cat copies a file into a file inside the kernel (copy_file_range), which
no tool that reads its input can match, so dd with 16384-byte blocks, a copy
through a buffer as large as strpatch's window, is shown as the comparable
ceiling.

Goals, each a ratio of times from the same run: on sparse hits strpatch at
least 90% of dd's speed and at least 3x as fast as perl; on dense hits at
least 8x as fast as sed and 6x as fast as perl. The last lines list each
goal with its measured ratio and whether this run met it.
"""
import os
import random
import subprocess
import sys
import tempfile
import time

SEARCH = b"QzX7"
REPLACEMENT = b"WxY9"
ROUNDS = 2


def sparse_input(size, rng):
    data = bytearray(os.urandom(size))
    block = 64 * 1024
    for start in range(0, size - block + 1, block):
        at = start + rng.randrange(block - len(SEARCH))
        data[at:at + len(SEARCH)] = SEARCH
    return data


def dense_input(size, rng):
    del rng  # the hits sit at every eighth byte, random bytes in between
    data = bytearray(os.urandom(size))
    for k, byte in enumerate(SEARCH):
        data[k::8] = bytes([byte]) * len(range(k, size, 8))
    return data


def time_run(name, command, infile, outfile):
    with open(infile, "rb") as source, open(outfile, "wb") as sink:
        start = time.perf_counter()
        done = subprocess.run(command, stdin=source, stdout=sink, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
    # strpatch's status is its count of replacements; 255 is its failure.
    failed = done.returncode == 255 if name == "strpatch" else done.returncode
    if failed or done.returncode < 0 or done.stderr:
        sys.exit(f"{name} failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
    return elapsed


# The goals: (case, tool, lowest ratio of the tool's time to strpatch's,
# whether to show that ratio as a share of the tool's speed). 90% of dd's
# speed is dd's time over strpatch's of at least 0.9.
GOALS = (
    ("sparse", "dd 16 KiB", 0.9, True),
    ("sparse", "perl", 3.0, False),
    ("dense", "sed", 8.0, False),
    ("dense", "perl", 6.0, False),
)


def judge(case, times):
    """The goals of one case, each as (case, goal, measured, met)."""
    judged = []
    for goal_case, tool, lowest, as_share in GOALS:
        if goal_case != case:
            continue
        ratio = times[tool] / times["strpatch"]
        if as_share:
            goal, measured = f"at least {lowest:.0%} of {tool}'s speed", f"{ratio:.0%}"
        else:
            goal, measured = f"at least {lowest:g}x as fast as {tool}", f"{ratio:.2f}x"
        judged.append((case, goal, measured, ratio >= lowest))
    return judged


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    strpatch = os.path.abspath(sys.argv[1])
    size = int(sys.argv[2]) * 1000 * 1000 if len(sys.argv) > 2 else 100 * 1000 * 1000
    search, replacement = SEARCH.decode(), REPLACEMENT.decode()
    tools = {
        "strpatch": [strpatch, SEARCH, REPLACEMENT],
        "sed": ["env", "LC_ALL=C", "sed", f"s/{search}/{replacement}/g"],
        "perl": ["perl", "-pe", f"s/{search}/{replacement}/g"],
        "cat": ["cat"],
        "dd 16 KiB": ["dd", "bs=16384", "status=none"],
    }
    copies = ("cat", "dd 16 KiB")
    rng = random.Random(5)
    results = []
    with tempfile.TemporaryDirectory(prefix="strpatch_bench.") as folder:
        infile = os.path.join(folder, "input")
        print(f"{size / 1e6:.0f} MB input, {search!r} -> {replacement!r}")
        print(f"{'case':8} {'tool':10} {'seconds':>8} {'MB/s':>8} {'time / strpatch':>16}")
        for case, generate in (("sparse", sparse_input), ("dense", dense_input)):
            data = generate(size, rng)
            with open(infile, "wb") as f:
                f.write(data)
                # On disk before timing, so that the first tool does not pay
                # for writing back the input.
                f.flush()
                os.fsync(f.fileno())
            hits = data.count(SEARCH)
            wanted = data.replace(SEARCH, REPLACEMENT)
            del data
            times = {}
            for _ in range(ROUNDS):
                for name, command in tools.items():
                    outfile = os.path.join(folder, "output")
                    seconds = time_run(name, command, infile, outfile)
                    times[name] = min(seconds, times.get(name, seconds))
                    if name not in copies:
                        with open(outfile, "rb") as f:
                            if f.read() != wanted:
                                sys.exit(f"{name} gave a different output for the {case} input")
                    os.remove(outfile)
            for name, seconds in times.items():
                ratio = seconds / times["strpatch"]
                print(f"{case:8} {name:10} {seconds:8.3f} {size / 1e6 / seconds:8.1f} {ratio:15.2f}x")
            of_cat = times["cat"] / times["strpatch"]
            of_dd = times["dd 16 KiB"] / times["strpatch"]
            print(f"{case:8} {hits} hits; strpatch {times['sed'] / times['strpatch']:.1f}x "
                  f"as fast as sed, {times['perl'] / times['strpatch']:.1f}x as fast as perl, "
                  f"at {of_cat * 100:.0f}% of cat's speed and {of_dd * 100:.0f}% of dd's")
            results.extend(judge(case, times))
        print()
        print(f"{'case':8} {'goal':32} {'measured':>9}  result")
        for case, goal, measured, met in results:
            print(f"{case:8} {goal:32} {measured:>9}  {'met' if met else 'NOT MET'}")
        print(f"goals met in this run: {sum(r[3] for r in results)} of {len(results)}")


if __name__ == "__main__":
    main()
