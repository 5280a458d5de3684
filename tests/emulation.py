"""How the tests written in Python start a built program: as it is or, in
a cross build, under the emulator that CTest runs the test programs under,
which CJK_TEST_EMULATOR names with its arguments (separated by spaces)."""

import os
import shlex

EMULATOR = shlex.split(os.environ.get("CJK_TEST_EMULATOR", ""))


def command(program):
    """The start of the argument list that runs `program`; its own
    arguments follow."""
    return [*EMULATOR, program]
