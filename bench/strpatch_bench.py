#!/usr/bin/env python3
"""Times strpatch against sed and perl doing the same substitution.

usage: strpatch_bench.py PATH_TO_STRPATCH [SIZE_MB]

Generates two binary files of SIZE_MB (default 100) random bytes in a
temporary folder, one with sparse hits (one per 64 KiB) and one with dense
hits (one every 8 bytes), runs each tool once over each file, checks that all
of them produce the same output, and prints the times and the ratios to
strpatch. cat, which substitutes nothing, shows the ceiling of plain copying.
"""
import os
import random
import subprocess
import sys
import tempfile
import time

SEARCH = b"QzX7"
REPLACEMENT = b"WxY9"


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


def time_run(command, infile, outfile):
    with open(infile, "rb") as source, open(outfile, "wb") as sink:
        start = time.perf_counter()
        done = subprocess.run(command, stdin=source, stdout=sink, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
    # strpatch's status is its count of replacements; 255 is its failure.
    failed = done.returncode == 255 if command[0].endswith("strpatch") else done.returncode
    if failed or done.returncode < 0 or done.stderr:
        sys.exit(f"{command[0]} failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
    return elapsed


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
    }
    rng = random.Random(5)
    with tempfile.TemporaryDirectory(prefix="strpatch_bench.") as folder:
        infile = os.path.join(folder, "input")
        print(f"{size / 1e6:.0f} MB input, {search!r} -> {replacement!r}")
        print(f"{'case':8} {'tool':9} {'seconds':>8} {'MB/s':>8} {'time / strpatch':>16}")
        for case, generate in (("sparse", sparse_input), ("dense", dense_input)):
            data = generate(size, rng)
            with open(infile, "wb") as f:
                f.write(data)
            hits = data.count(SEARCH)
            wanted = data.replace(SEARCH, REPLACEMENT)
            del data
            times = {}
            for name, command in tools.items():
                outfile = os.path.join(folder, "output")
                times[name] = time_run(command, infile, outfile)
                if name != "cat":
                    with open(outfile, "rb") as f:
                        if f.read() != wanted:
                            sys.exit(f"{name} gave a different output for the {case} input")
                os.remove(outfile)
            for name, seconds in times.items():
                ratio = seconds / times["strpatch"]
                print(f"{case:8} {name:9} {seconds:8.3f} {size / 1e6 / seconds:8.1f} {ratio:15.2f}x")
            print(f"{case:8} {hits} hits; strpatch {times['sed'] / times['strpatch']:.1f}x "
                  f"as fast as sed, {times['perl'] / times['strpatch']:.1f}x as fast as perl, "
                  f"at {times['cat'] / times['strpatch'] * 100:.0f}% of cat's speed")


if __name__ == "__main__":
    main()
