#!/usr/bin/env python3
"""strpatch under stress, driving the built binary.

    strpatch_reliability.py STRPATCH SHIM CHECK

CHECK is one of:
  boundaries-1byte    search strings of 1 to 64 bytes at every offset around
  boundaries-random   the 16384- and 32768-byte boundaries, written to the
  boundaries-16384    tool in 1-byte, random or 16384-byte pieces
  faults              random inputs with read/write made short and
                      interrupted (EINTR) at random by the LD_PRELOAD shim
  dev-full            output to /dev/full: status 255 and a message
  sigpipe             a reader that goes away: the tool dies of SIGPIPE

Every completed run must give exactly bytes.replace() and its count capped
at 254.  When the tool is built with a sanitizer, CJK_SANITIZER_RUNTIME
names its runtime, which has to be preloaded ahead of the shim.
"""

import errno
import os
import random
import signal
import subprocess
import sys
import threading

from emulation import command
BOUNDARIES = (16384, 32768)
MAX_STATUS = 254


def expected(data, search, repl):
    return data.replace(search, repl), min(data.count(search), MAX_STATUS)


def run(tool, search, repl, data, chunks, env=None, timeout=60):
    """Runs the tool with `data` written to its stdin in pieces of the given
    sizes (the last piece repeats); returns (output, status, stderr)."""
    proc = subprocess.Popen([*command(tool), search, repl], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env)
    err = []

    def feed():
        try:
            pos = 0
            for size in chunks(len(data)):
                proc.stdin.write(data[pos:pos + size])
                proc.stdin.flush()
                pos += size
                if pos >= len(data):
                    break
        except BrokenPipeError:
            pass
        finally:
            try:
                proc.stdin.close()
            except BrokenPipeError:
                pass

    def drain_stderr():
        err.append(proc.stderr.read())

    threads = [threading.Thread(target=feed), threading.Thread(target=drain_stderr)]
    for t in threads:
        t.start()
    out = proc.stdout.read()
    for t in threads:
        t.join()
    status = proc.wait(timeout=timeout)
    return out, status, err[0]


def fixed(size):
    def chunks(total):
        while True:
            yield size
    return chunks


def randomly(seed, largest):
    def chunks(total):
        rng = random.Random(seed)
        while True:
            yield rng.randint(1, largest)
    return chunks


def bytewise_near(points, margin=80, far=4096):
    """1-byte pieces within `margin` of each point, `far`-byte pieces
    elsewhere (cut so that no piece crosses into a window)."""
    def chunks(total):
        pos = 0
        while pos < total:
            near = [p for p in points if p - margin <= pos < p + margin]
            if near:
                size = 1
            else:
                ahead = [p - margin for p in points if p - margin > pos]
                size = min([far] + [a - pos for a in ahead])
            pos += size
            yield size
    return chunks


def check(label, got, want):
    if got != want:
        out, status = got[0], got[1]
        detail = f"status {status} (want {want[1]}), output {len(out)} bytes (want {len(want[0])})"
        if out != want[0]:
            first = next((i for i, (a, b) in enumerate(zip(out, want[0])) if a != b),
                         min(len(out), len(want[0])))
            detail += f", first difference at byte {first}"
        sys.exit(f"FAIL {label}: {detail}")


def boundaries(tool, mode):
    rng = random.Random(16384)
    size = BOUNDARIES[-1] + 256
    filler = bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(size))
    runs = 0
    for length in range(1, 65):
        search = bytes(rng.choice(b"ABCDEFGHIJKLMNOPQRSTUVWXYZ") for _ in range(length))
        repl = bytes(rng.choice(b"0123456789") for _ in range(length))
        # Every start from just before the string touches a boundary to just
        # after it has crossed it, at both boundaries at once.
        for shift in range(-length - 1, 2):
            data = bytearray(filler)
            for b in BOUNDARIES:
                data[b + shift:b + shift + length] = search
            data = bytes(data)
            if mode == "1byte":
                chunks = bytewise_near(BOUNDARIES)
            elif mode == "random":
                chunks = randomly(length * 1000 + shift, 5000)
            else:
                chunks = fixed(16384)
            got = run(tool, search, repl, data, chunks)
            check(f"{mode} search of {length} bytes at boundary{shift:+d}", got[:2],
                  expected(data, search, repl))
            runs += 1
    print(f"{runs} runs, all equal to bytes.replace")


def fault_env(shim, seed):
    env = dict(os.environ)
    preload = [p for p in (os.environ.get("CJK_SANITIZER_RUNTIME"), shim) if p]
    env["LD_PRELOAD"] = " ".join(preload)
    env["CJK_FAULT_SEED"] = str(seed)
    return env


def faults(tool, shim):
    rng = random.Random(7)
    runs = 0
    for seed in range(1, 201):
        length = rng.randint(1, 8)
        search = bytes(rng.choice(b"ab") for _ in range(length))
        repl = bytes(rng.choice(b"XY") for _ in range(length))
        size = rng.choice([0, 1, 100, 16383, 16384, 16385, 32768, 40000, rng.randint(0, 70000)])
        data = bytes(rng.choice(b"aab") for _ in range(size))
        want = expected(data, search, repl)
        chunks = randomly(seed, 20000)
        clean = run(tool, search, repl, data, chunks)
        check(f"fault-free run {seed}", clean[:2], want)
        faulty = run(tool, search, repl, data, chunks, env=fault_env(shim, seed))
        check(f"run {seed} with short and interrupted reads and writes", faulty[:2], want)
        if faulty[2]:
            sys.exit(f"FAIL run {seed}: unexpected message {faulty[2]!r}")
        runs += 2
    print(f"{runs} runs, faults changed nothing")


def dev_full(tool):
    data = b"xxabyy" * 20000
    with open("/dev/full", "wb") as full:
        proc = subprocess.run([*command(tool), "ab", "XY"], input=data, stdout=full, stderr=subprocess.PIPE,
                              timeout=60)
    message = proc.stderr.decode(errors="replace")
    if proc.returncode != 255:
        sys.exit(f"FAIL /dev/full: status {proc.returncode}, want 255 (stderr {message!r})")
    reason = os.strerror(errno.ENOSPC)
    lines = message.splitlines()
    if len(lines) != 1 or not lines[0].startswith("strpatch: ") or "write" not in lines[0] \
            or reason not in lines[0]:
        sys.exit(f"FAIL /dev/full: want one line naming the write and {reason!r}, got {message!r}")
    print(f"/dev/full: status 255, {lines[0]!r}")


def sigpipe(tool):
    with open("/dev/zero", "rb") as zero:
        proc = subprocess.Popen([*command(tool), "a", "b"], stdin=zero, stdout=subprocess.PIPE)
        first = proc.stdout.read(1)
        proc.stdout.close()
        try:
            status = proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            sys.exit("FAIL: strpatch kept running after its reader went away")
    if first != b"\0" or status != -signal.SIGPIPE:
        sys.exit(f"FAIL: want death by SIGPIPE, got status {status}")
    print("ended by SIGPIPE")


def main():
    tool, shim, what = sys.argv[1:4]
    if what.startswith("boundaries-"):
        boundaries(tool, what.split("-", 1)[1])
    elif what == "faults":
        faults(tool, shim)
    elif what == "dev-full":
        dev_full(tool)
    elif what == "sigpipe":
        sigpipe(tool)
    else:
        sys.exit(f"unknown check {what}")


if __name__ == "__main__":
    main()
