#!/usr/bin/env python3
"""Loads the built shared library into this (uninstrumented) Python process
by path, as a client program would, and converts through its two exported
functions: Python's own codecs are the reference.  A library built for
another machine (a cross build) cannot be loaded here: the test then says
so and ends with the skip status.

    load_library.py LIBCJKCODESHIMS_SO
"""

import ctypes
import sys

SKIP_EXIT_CODE = 77


def elf_machine(path):
    """The ELF header's byte order and machine field of the file."""
    with open(path, "rb") as f:
        header = f.read(20)
    order = "little" if header[5] == 1 else "big"
    return order, int.from_bytes(header[18:20], order)

SAMPLES = [
    (4, "cp950", "人人生而自由，在尊嚴和權利上一律平等。"),
    (6, "cp949", "모든 인간은 태어날 때부터 자유로우며"),
    (16, "gb2312", "人人生而自由，在尊严和权利上一律平等。"),
    (20, "cp949", "확장 한글: 갂 힣"),
]


def converter(lib, name):
    fn = getattr(lib, name)
    i32p = ctypes.POINTER(ctypes.c_int32)
    fn.argtypes = [ctypes.c_uint32, ctypes.c_char_p, i32p, ctypes.c_char_p, i32p, i32p, ctypes.c_char]
    fn.restype = ctypes.c_int32

    def convert(number, data):
        dst = ctypes.create_string_buffer(4 * len(data) + 8)
        src_len, dst_len, state = ctypes.c_int32(len(data)), ctypes.c_int32(len(dst)), ctypes.c_int32(0)
        result = fn(number, data, ctypes.byref(src_len), dst, ctypes.byref(dst_len), ctypes.byref(state), b"?")
        if result != 0 or src_len.value != len(data):
            sys.exit(f"FAIL {name}({number}): result {result}, consumed {src_len.value} of {len(data)}")
        return dst.raw[:dst_len.value]
    return convert


def main():
    library, interpreter = elf_machine(sys.argv[1]), elf_machine("/proc/self/exe")
    if library != interpreter:
        print(f"SKIPPED: the library is built for another machine ({library}) than this "
              f"Python ({interpreter})")
        sys.exit(SKIP_EXIT_CODE)
    lib = ctypes.CDLL(sys.argv[1])
    to_utf8, from_utf8 = converter(lib, "wrapper_to_utf8"), converter(lib, "wrapper_from_utf8")
    for number, codec, text in SAMPLES:
        legacy, utf8 = text.encode(codec), text.encode("utf-8")
        if to_utf8(number, legacy) != utf8:
            sys.exit(f"FAIL wrapper_to_utf8({number}) differs from Python's {codec}")
        if from_utf8(number, utf8) != legacy:
            sys.exit(f"FAIL wrapper_from_utf8({number}) differs from Python's {codec}")
    print(f"{len(SAMPLES)} samples converted both ways")


if __name__ == "__main__":
    main()
