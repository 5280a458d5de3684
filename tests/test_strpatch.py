#!/usr/bin/env python3
"""Drives the built strpatch binary: results, refusals and I/O faults.

usage: test_strpatch.py PATH_TO_STRPATCH [unittest options]

The expected output of every run is bytes.replace() over the whole input and
the expected status its count capped at 254, however the input arrives.
"""
import ctypes
import errno
import mmap
import os
import random
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from emulation import command
STRPATCH = None  # set from the command line
TIMEOUT = 20  # seconds; a run that takes longer is hung
BUFFER_SIZE = 16384
USAGE = b'usage: strpatch "srchex" ["dsthex"] <infile >outfile\n'


def expected(data, search, replacement):
    return data.replace(search, replacement), min(data.count(search), 254)


def run_from_file(args, data, **kwargs):
    """Runs strpatch with a regular file as input, so reads come back full."""
    with tempfile.TemporaryFile() as infile:
        infile.write(data)
        infile.seek(0)
        done = subprocess.run([*command(STRPATCH), *args], stdin=infile, capture_output=True,
                              timeout=TIMEOUT, **kwargs)
        return done, infile.tell()


def run_through_pipe(args, chunks, pause=0.0):
    """Feeds strpatch through a pipe one chunk per write, pausing between
    writes so that its reads come back short at the chunk boundaries."""
    proc = subprocess.Popen([*command(STRPATCH), *args], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def feed():
        try:
            for chunk in chunks:
                proc.stdin.write(chunk)
                proc.stdin.flush()
                if pause:
                    time.sleep(pause)
        finally:
            proc.stdin.close()

    feeder = threading.Thread(target=feed)
    feeder.start()
    # The feeder owns stdin; error output is one line at most, so reading
    # the two outputs one after the other cannot block the tool.
    timer = threading.Timer(TIMEOUT, proc.kill)
    timer.start()
    try:
        out = proc.stdout.read()
        err = proc.stderr.read()
        status = proc.wait()
    finally:
        timer.cancel()
        feeder.join()
        proc.stdout.close()
        proc.stderr.close()
    return out, err, status


def random_chunks(rng, data, largest):
    chunks, at = [], 0
    while at < len(data):
        size = rng.randint(1, largest)
        chunks.append(data[at:at + size])
        at += size
    return chunks


def repeated(pattern, size):
    return (pattern * (size // len(pattern) + 1))[:size]


# name, search, replacement, input, output (None: from bytes.replace),
# status (None: from the count)
CASES = [
    ("overlapping candidates, leftmost first", b"aa", b"XY", b"aaaaa.", b"XYXYa.", 2),
    ("replacement never matches again", b"ab", b"ba", b"aabb", b"abab", 1),
    ("arguments are not hexadecimal", b"41", b"42", b"A41B", b"A42B", 1),
    ("two occurrences", b"ab", b"XY", b"xxabyyab.", b"xxXYyyXY.", 2),
    ("occurrence at the very end", b"ab", b"XY", b"xxab", b"xxXY", 1),
    ("occurrence is the whole input", b"ab", b"XY", b"ab", b"XY", 1),
    ("input shorter than the search string", b"abc", b"XYZ", b"ab", b"ab", 0),
    ("empty input", b"ab", b"XY", b"", b"", 0),
    ("no occurrence", b"ab", b"XY", b"hello, world\n", b"hello, world\n", 0),
    ("ends in a start of the search string", b"abc", b"XYZ", b"xxab", b"xxab", 0),
    ("bytes are bytes", b"\xff\x01", b"\x01\xff", b"\x00\xff\x01\xff\n\r",
     b"\x00\x01\xff\xff\n\r", 1),
    ("one-byte strings", b"a", b"b", b"banana", b"bbnbnb", 3),
    ("253 occurrences", b"ab", b"XY", b"ab" * 253, b"XY" * 253, 253),
    ("254 occurrences", b"ab", b"XY", b"ab" * 254, b"XY" * 254, 254),
    ("255 occurrences", b"ab", b"XY", b"ab" * 255, b"XY" * 255, 254),
    ("300 occurrences", b"ab", b"XY", b"ab" * 300, b"XY" * 300, 254),
    ("exactly one buffer, no occurrence", b"abcd", b"WXYZ", b"x" * BUFFER_SIZE, None, 0),
    ("exactly one buffer ending in a start of the search string",
     b"abcd", b"WXYZ", b"x" * (BUFFER_SIZE - 3) + b"abc", None, 0),
    ("exactly two buffers", b"ab", b"XY", repeated(b"xyzab", 2 * BUFFER_SIZE), None, None),
    ("occurrence 2 bytes before the end of a buffer", b"abcd", b"WXYZ",
     b"x" * 16378 + b"abcd" + b"yy" + b"x" * 100, None, 1),
    ("occurrence ending with a buffer", b"abcd", b"WXYZ",
     b"x" * 16380 + b"abcd" + b"x" * 100, None, 1),
    ("occurrence straddling two buffers", b"abcd", b"WXYZ",
     b"x" * 16383 + b"abcd" + b"x" * 100, None, 1),
    ("occurrence starting a second buffer", b"abcd", b"WXYZ", b"x" * 16384 + b"abcd", None, 1),
    ("longest search string", b"s" * 255, b"r" * 255, b"x" + b"s" * 600 + b"x", None, 2),
    ("long occurrence straddling two buffers", b"s" * 255, b"r" * 255,
     b"x" * 16300 + b"s" * 255 + b"x", None, 1),
]


class Results(unittest.TestCase):
    def check(self, how, name, out, status, want_out, want_status):
        self.assertEqual(status, want_status, f"{name} ({how}): status")
        self.assertEqual(len(out), len(want_out), f"{name} ({how}): length")
        self.assertEqual(out, want_out, f"{name} ({how}): output")

    def test_table(self):
        rng = random.Random(5)
        for name, search, replacement, data, want_out, want_status in CASES:
            ref_out, ref_status = expected(data, search, replacement)
            want_out = ref_out if want_out is None else want_out
            want_status = ref_status if want_status is None else want_status
            self.assertEqual((want_out, want_status), (ref_out, ref_status), name)
            with self.subTest(name):
                done, _ = run_from_file([search, replacement], data)
                self.check("file", name, done.stdout, done.returncode, want_out, want_status)
                self.assertEqual(done.stderr, b"")
                out, err, status = run_through_pipe([search, replacement],
                                                    random_chunks(rng, data, 4096))
                self.check("pipe", name, out, status, want_out, want_status)
                self.assertEqual(err, b"")

    def test_short_reads_over_a_small_alphabet(self):
        # Occurrences and their starts land on every kind of read boundary;
        # replacements drawn from the same alphabet check that they never
        # take part in a later match.
        seed = random.randrange(1 << 32)
        rng = random.Random(seed)
        for _ in range(100):
            search = bytes(rng.choice(b"ab") for _ in range(rng.randint(1, 5)))
            replacement = bytes(rng.choice(b"abXY") for _ in range(len(search)))
            data = bytes(rng.choice(b"abc" if rng.random() < 0.5 else b"ab")
                         for _ in range(rng.randint(0, 120)))
            chunks = random_chunks(rng, data, 6)
            out, err, status = run_through_pipe([search, replacement], chunks, pause=0.0003)
            want_out, want_status = expected(data, search, replacement)
            context = f"seed {seed}: {search!r} -> {replacement!r} over {chunks!r}"
            self.assertEqual((out, status), (want_out, want_status), context)
            self.assertEqual(err, b"", context)

    def test_short_and_full_reads_mixed(self):
        # Long inputs in chunks of any size, so that full windows, short
        # reads and carries meet in every order.
        seed = random.randrange(1 << 32)
        rng = random.Random(seed)
        for _ in range(8):
            search = bytes(rng.choice(b"ab") for _ in range(rng.randint(2, 8)))
            replacement = b"Z" * len(search)
            data = bytes(rng.choice(b"ab") for _ in range(rng.randint(30000, 70000)))
            chunks = random_chunks(rng, data, 20000)
            out, err, status = run_through_pipe([search, replacement], chunks, pause=0.001)
            want_out, want_status = expected(data, search, replacement)
            context = f"seed {seed}: {search!r} with chunks of {[len(c) for c in chunks]}"
            self.assertEqual(status, want_status, context)
            self.assertEqual(out, want_out, context)
            self.assertEqual(err, b"", context)


class Refusals(unittest.TestCase):
    """Every refusal is status 255 before any input is read or written."""

    def refused(self, args, want_err):
        done, offset = run_from_file(args, b"ab" * 100)
        args = [a if len(a) < 20 else f"<{len(a)} bytes>" for a in args]
        self.assertEqual(done.returncode, 255, args)
        self.assertEqual(done.stdout, b"", args)
        self.assertEqual(offset, 0, f"{args}: input was read")
        if isinstance(want_err, re.Pattern):
            self.assertRegex(done.stderr, want_err, args)
        else:
            self.assertEqual(done.stderr, want_err, args)

    def test_wrong_argument_count_shows_usage(self):
        self.refused([], USAGE)
        self.refused([b"ab", b"XY", b"zz"], USAGE)

    def test_unusable_strings_are_refused_silently(self):
        for args in ([b"ab"], [b"", b""], [b"ab", b"abc"], [b"abc", b"ab"], [b"ab", b""],
                     [b"", b"ab"]):
            with self.subTest(args=args):
                self.refused(args, b"")

    def test_argument_over_the_limit(self):
        limit_message = re.compile(rb"\Astrpatch: [^\n]*\b255\b[^\n]*\n\Z")
        for args in ([b"s" * 256, b"r" * 256], [b"s" * 256], [b"s" * 255, b"r" * 256],
                     [b"s" * 256, b"r" * 255], [b"s" * 1000, b"r" * 1000]):
            with self.subTest(lengths=[len(a) for a in args]):
                self.refused(args, limit_message)


def sigpipe_ignored():
    signal.signal(signal.SIGPIPE, signal.SIG_IGN)


class Faults(unittest.TestCase):
    def test_full_output_device(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        for data in (b"xxab", b"x" * 100000):
            with open("/dev/full", "wb") as full, tempfile.TemporaryFile() as infile:
                infile.write(data)
                infile.seek(0)
                done = subprocess.run([*command(STRPATCH), b"ab", b"XY"], stdin=infile, stdout=full,
                                      stderr=subprocess.PIPE, timeout=TIMEOUT)
            self.assertEqual(done.returncode, 255)
            self.assertEqual(done.stderr, b"strpatch: write error: No space left on device\n")

    def test_nothing_to_write_to_a_full_device(self):
        # Empty input needs no write, so nothing can fail.
        with open("/dev/full", "wb") as full:
            done = subprocess.run([*command(STRPATCH), b"ab", b"XY"], stdin=subprocess.DEVNULL,
                                  stdout=full, stderr=subprocess.PIPE, timeout=TIMEOUT)
        self.assertEqual((done.returncode, done.stderr), (0, b""))

    def early_closing_reader(self, **kwargs):
        # Endless input: only the end of the output can stop the run.
        with open("/dev/zero", "rb") as zeros:
            proc = subprocess.Popen([*command(STRPATCH), b"ab", b"XY"], stdin=zeros,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)
        self.assertEqual(proc.stdout.read(2), b"\0\0")
        proc.stdout.close()
        try:
            status = proc.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            self.fail("strpatch kept running after its reader went away")
        err = proc.stderr.read()
        proc.stderr.close()
        return status, err

    def test_reader_closing_early_ends_the_run_by_sigpipe(self):
        self.assertEqual(self.early_closing_reader(), (-signal.SIGPIPE, b""))

    def test_reader_closing_early_with_sigpipe_ignored(self):
        self.assertEqual(self.early_closing_reader(preexec_fn=sigpipe_ignored),
                         (255, b"strpatch: write error: Broken pipe\n"))

    def test_unreadable_input(self):
        with tempfile.TemporaryDirectory() as folder:
            fd = os.open(folder, os.O_RDONLY)
            try:
                done = subprocess.run([*command(STRPATCH), b"ab", b"XY"], stdin=fd, capture_output=True,
                                      timeout=TIMEOUT)
            finally:
                os.close(fd)
        self.assertEqual(done.returncode, 255)
        self.assertEqual(done.stdout, b"")
        self.assertEqual(done.stderr, b"strpatch: read error: Is a directory\n")

    def test_read_failing_after_data_writes_that_data_first(self):
        # The input is this process's memory through /proc/self/mem, starting
        # a little before an unmapped page: the first read returns the bytes
        # in front of the gap, the next one fails with EIO. The data ends in
        # a start of the search string, so part of it is still held back
        # when the read fails.
        data = b"..ab..ab...a"
        page = mmap.PAGESIZE
        region = mmap.mmap(-1, 3 * page)
        region[page - len(data):page] = data
        address = ctypes.addressof(ctypes.c_char.from_buffer(region))
        libc = ctypes.CDLL(None, use_errno=True)
        libc.munmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
        if libc.munmap(address + page, page) != 0:
            self.skipTest("cannot unmap a page")
        start = address + page - len(data)
        try:
            fd = os.open("/proc/self/mem", os.O_RDONLY)
        except OSError as error:
            self.skipTest(f"/proc/self/mem: {error}")
        try:
            try:
                os.lseek(fd, start, os.SEEK_SET)
                first = os.read(fd, BUFFER_SIZE)
                try:
                    os.read(fd, BUFFER_SIZE)
                    self.skipTest("reading memory past the gap does not fail here")
                except OSError as error:
                    if first != data or error.errno != errno.EIO:
                        self.skipTest(f"/proc/self/mem reads {first!r}, then {error}")
            except OSError as error:
                self.skipTest(f"/proc/self/mem: {error}")
            os.lseek(fd, start, os.SEEK_SET)
            done = subprocess.run([*command(STRPATCH), b"abc", b"XYZ"], stdin=fd, capture_output=True,
                                  timeout=TIMEOUT)
            self.assertEqual(done.stdout, data)
            self.assertEqual(done.returncode, 255)
            self.assertEqual(done.stderr, b"strpatch: read error: Input/output error\n")
            os.lseek(fd, start, os.SEEK_SET)
            done = subprocess.run([*command(STRPATCH), b"ab", b"XY"], stdin=fd, capture_output=True,
                                  timeout=TIMEOUT)
            self.assertEqual(done.stdout, b"..XY..XY...a")
            self.assertEqual(done.returncode, 255)
        finally:
            os.close(fd)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    STRPATCH = sys.argv.pop(1)
    unittest.main(verbosity=2)
