#!/usr/bin/env python3
"""`cmake --install` into a fresh prefix puts every file in its place, the
installed programs run there, and a small C program builds against the
installed library both with find_package(cjkcodeshims) and with pkg-config.

    install_test.py --build DIR --work DIR --cmake CMAKE --generator GEN
        --cc CC --flags FLAGS --consumer DIR --samples DIR
        --bindir D --libdir D --includedir D --mandir D
"""

import argparse
import os
import shutil
import subprocess
import sys

from emulation import command

def run(args, **kwargs):
    result = subprocess.run(args, capture_output=True, timeout=300, **kwargs)
    if result.returncode != 0:
        print(f"FAIL: {' '.join(args)} -> {result.returncode}\n"
              f"{result.stdout.decode(errors='replace')}{result.stderr.decode(errors='replace')}")
    return result


def main():
    parser = argparse.ArgumentParser()
    for name in ("build", "work", "cmake", "generator", "cc", "flags", "consumer", "samples",
                 "bindir", "libdir", "includedir", "mandir"):
        parser.add_argument(f"--{name}", required=True)
    args = parser.parse_args()
    failures = []

    shutil.rmtree(args.work, ignore_errors=True)
    prefix = os.path.join(args.work, "prefix")
    if run([args.cmake, "--install", args.build, "--prefix", prefix]).returncode != 0:
        return 1

    lib = os.path.join(prefix, args.libdir)
    expected = [
        (args.bindir, "cjkconv"), (args.bindir, "strpatch"),
        (args.libdir, "libcjkcodeshims.so"), (args.libdir, "libtextencoding.so"),
        (args.includedir, "cjkcodeshims.h"),
        (args.mandir, "man1/cjkconv.1"), (args.mandir, "man1/strpatch.1"),
        (args.libdir, "cmake/cjkcodeshims/cjkcodeshimsConfig.cmake"),
        (args.libdir, "cmake/cjkcodeshims/cjkcodeshimsConfigVersion.cmake"),
        (args.libdir, "pkgconfig/cjkcodeshims.pc"),
    ]
    for folder, name in expected:
        if not os.path.isfile(os.path.join(prefix, folder, name)):
            failures.append(f"not installed: {folder}/{name}")

    dynamic = run(["readelf", "-d", os.path.join(lib, "libcjkcodeshims.so")]).stdout.decode()
    if "Library soname: [libcjkcodeshims.so]" not in dynamic:
        failures.append("the installed library's SONAME is not libcjkcodeshims.so")

    # The installed programs find the installed library by their RUNPATH.
    with open(os.path.join(args.samples, "zh-hant.big5.txt"), "rb") as f:
        big5 = f.read()
    with open(os.path.join(args.samples, "zh-hant.utf-8.txt"), "rb") as f:
        utf8 = f.read()
    converted = run([*command(os.path.join(prefix, args.bindir, "cjkconv")), "-f", "big5"], input=big5)
    if converted.returncode != 0 or converted.stdout != utf8:
        failures.append("the installed cjkconv does not convert Big5")

    # The installed gconv module, where the build has one: the iconv command
    # converts HZ through its folder; the snippet for glibc's own folder
    # names the installed module and only names glibc lacks.
    gconv = os.path.join(lib, "cjkcodeshims", "gconv")
    snippet = os.path.join(prefix, "share", "cjkcodeshims", "gconv-modules.d", "cjkcodeshims.conf")
    if os.path.isdir(gconv) and shutil.which("iconv"):
        hz_env = dict(os.environ, GCONV_PATH=gconv)
        hz_env.pop("LD_PRELOAD", None)
        if os.environ.get("CJK_SANITIZER_RUNTIME"):
            hz_env["LD_PRELOAD"] = os.environ["CJK_SANITIZER_RUNTIME"]
            hz_env["ASAN_OPTIONS"] = "detect_leaks=0"
        with open(os.path.join(args.samples, "zh-hans-hz.hz.txt"), "rb") as f:
            hz = f.read()
        with open(os.path.join(args.samples, "zh-hans-hz.utf-8.txt"), "rb") as f:
            hz_utf8 = f.read()
        through = run(["iconv", "-f", "HZ", "-t", "UTF-8"], input=hz, env=hz_env)
        if through.returncode != 0 or through.stdout != hz_utf8:
            failures.append("iconv does not read HZ through the installed module")
        if not os.path.isfile(snippet):
            failures.append("no gconv-modules.d snippet installed")
        else:
            with open(snippet) as f:
                lines = [l.split() for l in f if l.startswith("module")]
            module = os.path.join(gconv, "CJKCODESHIMS")
            if not lines or any(l[3] != module for l in lines):
                failures.append("the snippet does not name the installed module")
            glibc_names = {"UHC//", "CP949//", "CP950//", "EUC-CN//", "GB2312//"}
            if any(l[1] in glibc_names or l[2] in glibc_names for l in lines):
                failures.append("the snippet names a set glibc has")

    # A consumer through the CMake package.
    cmake_build = os.path.join(args.work, "cmake-consumer")
    configured = run([args.cmake, "-S", args.consumer, "-B", cmake_build, "-G", args.generator,
                      f"-DCMAKE_PREFIX_PATH={prefix}", f"-DCMAKE_C_COMPILER={args.cc}",
                      f"-DCMAKE_C_FLAGS={args.flags}", f"-DCMAKE_EXE_LINKER_FLAGS={args.flags}"])
    if configured.returncode != 0 or run([args.cmake, "--build", cmake_build]).returncode != 0:
        failures.append("the CMake consumer does not build")
    elif run(command(os.path.join(cmake_build, "consumer"))).returncode != 0:
        failures.append("the CMake consumer does not run")

    # A consumer through pkg-config.
    pkg_config = shutil.which("pkg-config") or shutil.which("pkgconf")
    env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(lib, "pkgconfig"))
    flags = run([pkg_config, "--cflags", "--libs", "cjkcodeshims"], env=env)
    if flags.returncode != 0:
        failures.append("pkg-config does not know cjkcodeshims")
    else:
        program = os.path.join(args.work, "pkg-config-consumer")
        compiled = run([args.cc, *args.flags.split(), os.path.join(args.consumer, "consumer.c"),
                        "-o", program, *flags.stdout.decode().split(), f"-Wl,-rpath,{lib}"])
        if compiled.returncode != 0:
            failures.append("the pkg-config consumer does not build")
        elif run(command(program)).returncode != 0:
            failures.append("the pkg-config consumer does not run")

    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
