"""Redirect a client of libtextencoding.so to libcjkcodeshims.so by
patching a copy of its binary with strpatch: three runs, each replacing a
name by our equal-length one.  Used by the demo and by the tests."""

import os
import shutil
import subprocess

# (platform name, our name); each pair has equal length.
RENAMES = [
    (b"libtextencoding.so", b"libcjkcodeshims.so"),
    (b"convert_to_utf8", b"wrapper_to_utf8"),
    (b"convert_from_utf8", b"wrapper_from_utf8"),
]


def strpatch_commands(client, target):
    """The shell commands that redirect `client` into `target`, as a user
    types them (the README shows the same three)."""
    steps = [client, f"{target}.1", f"{target}.2", target]
    return [f"strpatch {old.decode()} {new.decode()} <{steps[i]} >{steps[i + 1]}"
            for i, (old, new) in enumerate(RENAMES)]


def redirect(strpatch, client, target):
    """Writes the redirected copy of `client` to `target` (keep it in the
    client's folder: its RUNPATH finds the libraries relative to itself).
    `strpatch` is the tool's path, or the argument list that starts it (as
    under an emulator).  Returns strpatch's exit status for each rename."""
    start = [strpatch] if isinstance(strpatch, (str, bytes, os.PathLike)) else list(strpatch)
    statuses = []
    source = client
    for i, (old, new) in enumerate(RENAMES):
        output = target if i == len(RENAMES) - 1 else f"{target}.{i + 1}"
        with open(source, "rb") as fin, open(output, "wb") as fout:
            statuses.append(subprocess.run([*start, old, new], stdin=fin, stdout=fout).returncode)
        source = output
    for i in range(1, len(RENAMES)):
        os.remove(f"{target}.{i}")
    shutil.copymode(client, target)
    return statuses
