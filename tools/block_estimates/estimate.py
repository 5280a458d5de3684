#!/usr/bin/env python3
"""Estimates the cycles a block of the kernels' block loops takes, for
processors at hand and not: builds trace_driver.cpp with the library
(statically) for aarch64 and x86-64, runs it under qemu's user-mode
emulator with execution tracing on a text that keeps one loop in its
steady state, cuts the trace into the loop's iterations, takes the
instructions of its commonest iteration, as the compiler laid them out,
and hands them to llvm-mca for the named processor models.  Not a test:
an estimate, whose trust is shown by the same estimate for a loop this
machine can time (cjk_bench).

    tools/block_estimates/estimate.py [--work DIR] [--mca llvm-mca-16] [--only TEXT]

Needs the cross compiler, qemu-user-static and an llvm-mca whose models
know the processors named below (LLVM 16: Neoverse N2, which it also uses
for V1 and V2; LLVM 14 has no Neoverse model of its own and falls back
to the Cortex-A57's).
"""

import argparse
import collections
import os
import random
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

ARCHES = {
    "aarch64": {"cxx": {"g++": ["aarch64-linux-gnu-g++"],
                        "clang++": ["clang++", "--target=aarch64-linux-gnu"]}, "binutils": "aarch64-linux-gnu-", "comment": "//",
                "qemu": ["qemu-aarch64-static"], "triple": "aarch64-linux-gnu",
                "models": ["neoverse-n2"]},
    "x86_64": {"cxx": {"g++": ["g++"], "clang++": ["clang++"]}, "binutils": "", "comment": "#",
               # AVX2 and BMI2, as every x86-64 processor of the last ten years.
               "qemu": ["qemu-x86_64-static", "-cpu", "max"], "triple": "x86_64-linux-gnu",
               "models": ["znver3", "sapphirerapids"]},
}

# name, architecture, kernel, direction, conversion, text, the function
# whose loop it is (demangled name, source file).
CASES = [
    ("decode hanzi pairs", "aarch64", "neon", "to", 16, "hanzi.gb", "decode_plain_blocks", "neon_decode.cpp"),
    ("decode hanzi pairs", "aarch64", "baseline", "to", 16, "hanzi.gb", "decode_plain_runs", "baseline_decode.cpp"),
    ("decode hanzi pairs", "x86_64", "avx2", "to", 16, "hanzi.gb", "decode_plain_blocks", "avx2_decode.cpp"),
    ("decode ASCII", "aarch64", "neon", "to", 16, "ascii.txt", "decode_plain_blocks", "neon_decode.cpp"),
    ("decode ASCII", "x86_64", "avx2", "to", 16, "ascii.txt", "decode_plain_blocks", "avx2_decode.cpp"),
    ("encode hanzi", "aarch64", "neon", "from", 16, "hanzi.utf8", "encode_runs", "neon_encode.cpp"),
    ("encode hanzi", "aarch64", "baseline", "from", 16, "hanzi.utf8", "encode_runs", "baseline_encode.cpp"),
    ("encode hanzi", "x86_64", "avx2", "from", 16, "hanzi.utf8", "encode_runs", "avx2_encode.cpp"),
]

SOURCES = ["src/lib/tables/gbk.cpp", "src/lib/tables/big5.cpp", "src/lib/tables/uhc.cpp",
           "src/lib/to_utf8.cpp", "src/lib/from_utf8.cpp", "platform/textencoding.cpp",
           "tools/block_estimates/trace_driver.cpp"] + \
          [f"src/lib/kernels/{f}" for f in sorted(os.listdir(os.path.join(ROOT, "src/lib/kernels")))
           if f.endswith(".cpp")]


def run(args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs).stdout


def write_texts(work):
    """64 KiB of GB 2312 hanzi (and their UTF-8), and of English-like ASCII."""
    rng = random.Random(1)
    hanzi = bytearray()
    while len(hanzi) < 65536:
        lead = rng.randrange(0xB0, 0xD7)
        hanzi += bytes([lead, rng.randrange(0xA1, 0xFF)])
    words = ["the", "of", "and", "text", "converts", "between", "encodings", "a", "in"]
    ascii_text = ""
    while len(ascii_text) < 65536:
        ascii_text += rng.choice(words) + " "
    with open(os.path.join(work, "hanzi.gb"), "wb") as f:
        f.write(hanzi)
    with open(os.path.join(work, "hanzi.utf8"), "wb") as f:
        f.write(hanzi.decode("gb2312").encode())
    with open(os.path.join(work, "ascii.txt"), "w") as f:
        f.write(ascii_text)


def build(arch, compiler, work):
    program = os.path.join(work, f"trace_driver.{arch}.{compiler}")
    run([*ARCHES[arch]["cxx"][compiler], "-std=c++20", "-O2", "-g", "-fPIC", "-static",
         "-DCJKCODESHIMS_BUILDING", "-DTEXTENCODING_BUILDING", "-I", f"{ROOT}/src/lib",
         "-I", f"{ROOT}/include", "-I", f"{ROOT}/platform",
         *[os.path.join(ROOT, s) for s in SOURCES], "-o", program])
    return program


def disassembly(arch, program):
    """Instruction text by address (symbols mangled, so that no name holds
    a '>'), and (start, end, demangled name) of each function."""
    tool = ARCHES[arch]["binutils"] + "objdump"
    instructions, functions = {}, []
    for line in run([tool, "-d", "-w", "--no-show-raw-insn", program]).splitlines():
        if m := re.match(r"^\s+([0-9a-f]+):\s+(.*)$", line):
            instructions[int(m.group(1), 16)] = m.group(2)
    for line in run([tool, "-d", "-C", "-w", "--no-show-raw-insn", program]).splitlines():
        if m := re.match(r"^([0-9a-f]+) <(.*)>:$", line):
            functions.append([int(m.group(1), 16), None, m.group(2)])
    for this, following in zip(functions, functions[1:] + [[1 << 64]]):
        this[1] = following[0]
    return instructions, functions


def trace(arch, program, case, work):
    """The executed translation blocks' start addresses in order, and the
    instruction addresses of each block."""
    _, _, kernel, direction, conversion, text, _, _ = case
    log = os.path.join(work, "trace.log")
    env = dict(os.environ, CJKCODESHIMS_KERNEL=kernel)
    run([*ARCHES[arch]["qemu"], "-d", "in_asm,exec,nochain", "-D", log, program, direction,
         str(conversion), os.path.join(work, text)], env=env)
    blocks, executed, current = {}, [], None
    with open(log) as f:
        for line in f:
            if line.startswith("IN:"):
                current = None
            elif m := re.match(r"^0x([0-9a-f]+):", line):
                address = int(m.group(1), 16)
                if current is None:
                    current = address
                    blocks[current] = []
                blocks[current].append(address)
            elif m := re.match(r"^Trace \d+: 0x[0-9a-f]+ \[[0-9a-f]+/([0-9a-f]+)/", line):
                executed.append(int(m.group(1), 16))
    os.remove(log)
    return executed, blocks


def loop_iteration(case, executed, blocks, functions, arch, program):
    """The commonest iteration of the hot loop of the case's function:
    translation blocks from one visit of the loop's head to the next."""
    name, source = case[6], case[7]

    def function_of(address):
        for start, end, fname in functions:
            if start <= address < end:
                return start, fname
        return None, ""

    counts = collections.Counter(executed)
    candidates = [a for a in counts if name in function_of(a)[1]]
    # The function of that name defined in the case's source file.
    def in_source(address):
        where = run([ARCHES[arch]["binutils"] + "addr2line", "-e", program, hex(address)])
        return where.strip().split(":")[0].endswith(source)
    candidates = [a for a in candidates if in_source(a)]
    if not candidates:
        sys.exit(f"{case[0]} ({arch}): {name} from {source} never ran")
    head = max(candidates, key=lambda a: counts[a])
    iterations, start = collections.Counter(), None
    for i, address in enumerate(executed):
        if address == head:
            if start is not None:
                iterations[tuple(executed[start:i])] += 1
            start = i
    body, times = iterations.most_common(1)[0]
    return [a for block in body for a in blocks[block]], times, counts[head]


def assembly(arch, addresses, instructions):
    """The instructions as llvm-mca reads them: comments and symbolic
    names gone, and every branch or address operand pointed at the
    instruction itself."""
    lines = []
    # qemu lists the bytes of a long x86 instruction on lines of their own,
    # with addresses at which no instruction starts.
    for address in (a for a in addresses if a in instructions):
        text = instructions[address].split(ARCHES[arch]["comment"])[0]
        text = re.sub(r"\s*<[^>]*>", "", text).strip()
        # An address: more hex digits than any register name (d31, b15).
        text = re.sub(r"(^|[ ,\t])([0-9a-f]{4,})$", r"\1.", text)
        lines.append(text)
    return "\n".join(lines) + "\n"


def mca(tool, arch, model, asm_path):
    report = run([tool, f"-mtriple={ARCHES[arch]['triple']}", f"-mcpu={model}",
                  "-iterations=500", asm_path])
    cycles = int(re.search(r"Total Cycles:\s+(\d+)", report).group(1))
    iterations = int(re.search(r"Iterations:\s+(\d+)", report).group(1))
    bound = float(re.search(r"Block RThroughput:\s+([\d.]+)", report).group(1))
    return cycles / iterations, bound


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "block_estimates"))
    parser.add_argument("--mca", default="llvm-mca-16")
    parser.add_argument("--only", default="", help="the cases whose name and kernel hold this")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    write_texts(args.work)
    programs = {(arch, compiler): build(arch, compiler, args.work)
                for arch in ARCHES for compiler in ARCHES[arch]["cxx"]}
    listings = {key: disassembly(key[0], program) for key, program in programs.items()}
    sizes = {name: os.path.getsize(os.path.join(args.work, name))
             for name in ("hanzi.gb", "hanzi.utf8", "ascii.txt")}
    print("| loop | kernel | compiler | source bytes a block | instructions | model | "
          "cycles a block (simulated) | (ports alone) | bytes a cycle (simulated) |")
    print("|---|---|---|---|---|---|---|---|---|")
    for case in CASES:
        if args.only not in f"{case[0]} {case[2]}":
            continue
        arch = case[1]
        for compiler in ARCHES[arch]["cxx"]:
            program = programs[arch, compiler]
            instructions, functions = listings[arch, compiler]
            executed, blocks = trace(arch, program, case, args.work)
            body, _, visits = loop_iteration(case, executed, blocks, functions, arch, program)
            per_block = sizes[case[5]] / visits
            listing = assembly(arch, body, instructions)
            count = listing.count("\n")
            asm_path = os.path.join(args.work,
                                    f"{case[0].replace(' ', '_')}.{case[2]}.{compiler}.s")
            with open(asm_path, "w") as f:
                f.write(listing)
            for model in ARCHES[arch]["models"]:
                cycles, bound = mca(args.mca, arch, model, asm_path)
                print(f"| {case[0]} | {case[2]} | {compiler} | {per_block:.0f} | {count} | "
                      f"{model} | {cycles:.1f} | {bound:.1f} | {per_block / cycles:.2f} |")
            sys.stdout.flush()


if __name__ == "__main__":
    main()
