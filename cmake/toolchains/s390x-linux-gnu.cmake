# Cross build for IBM Z, a big-endian machine (Debian: g++-s390x-linux-gnu),
# run under qemu-s390x-static.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(cross_triple s390x-linux-gnu)
set(cross_qemu qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
