"""The build with the AVX-512 emulation must run on a processor without
AVX-512: no instruction of the given binaries may name a 512-bit register,
a mask register or one of the registers above 15 that only AVX-512 has.
(A kernel intrinsic that the emulation lacks would compile to the real
instruction; this is what would show it.)

    no_avx512_instructions.py OBJDUMP BINARY...
"""

import re
import subprocess
import sys

AVX512_OPERAND = re.compile(r"%(zmm\d+|k[0-7]\b|[xy]mm(1[6-9]|2\d|3[01])\b)")


def main():
    objdump, binaries = sys.argv[1], sys.argv[2:]
    found = 0
    for binary in binaries:
        listing = subprocess.run([objdump, "-d", "--no-show-raw-insn", binary], check=True,
                                 capture_output=True, text=True).stdout
        hits = [line for line in listing.splitlines() if AVX512_OPERAND.search(line)]
        for line in hits[:5]:
            print(f"{binary}: {line.strip()}")
        if "%ymm" not in listing:
            # It would pass a listing of nothing, or a binary without kernels.
            print(f"{binary}: no AVX2 code either: not the binary with the kernels")
            found += 1
        found += len(hits)
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
