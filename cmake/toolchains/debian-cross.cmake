# What the cross toolchain files share: Debian's cross compiler for the
# triple `cross_triple` (package g++-<triple>), the target's C library and
# loader from the same packages in /usr/<triple>, and qemu's user-mode
# emulator `cross_qemu`, which CTest (and the tests written in Python,
# through CJK_TEST_EMULATOR) runs the built programs under.
#
# The emulator is qemu-user-static's: being static, it takes no
# LD_PRELOAD itself, so a preload set for a program reaches the emulated
# program alone (a dynamic emulator would try to load it into itself).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${cross_triple}-gcc)
set(CMAKE_CXX_COMPILER ${cross_triple}-g++)

# Headers, libraries and packages of the target only; programs (Python,
# the code generators' tools) of the machine that builds.
set(CMAKE_FIND_ROOT_PATH /usr/${cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(cross_qemu_path ${cross_qemu})
if(NOT cross_qemu_path)
    message(FATAL_ERROR "${cross_qemu} not found: the tests run under qemu's user-mode emulator "
                        "(Debian package qemu-user-static)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${cross_qemu_path} -L /usr/${cross_triple})
