// Converts one file once through the exported functions, with whatever
// kernel CJKCODESHIMS_KERNEL pins: the program that estimate.py runs under
// qemu's tracing to find the instructions of a kernel's block loop.
//
//   trace_driver to|from CONVERSION FILE
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "cjkcodeshims.h"

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "to") != 0 && std::strcmp(argv[1], "from") != 0)) {
        std::fprintf(stderr, "usage: trace_driver to|from CONVERSION FILE\n");
        return 2;
    }
    std::ifstream file(argv[3], std::ios::binary);
    const std::vector<char> src{std::istreambuf_iterator<char>(file), {}};
    std::vector<char> dst(src.size() * 3 + 16);
    auto src_len = static_cast<std::int32_t>(src.size());
    auto dst_len = static_cast<std::int32_t>(dst.size());
    std::int32_t state = 0;
    const auto conversion = static_cast<std::uint32_t>(std::atoi(argv[2]));
    const std::int32_t result =
        argv[1][0] == 't'
            ? wrapper_to_utf8(conversion, src.data(), &src_len, dst.data(), &dst_len, &state, '?')
            : wrapper_from_utf8(conversion, src.data(), &src_len, dst.data(), &dst_len, &state, '?');
    if (result != 0 || src_len != static_cast<std::int32_t>(src.size())) {
        std::fprintf(stderr, "trace_driver: converted %d of %zu bytes\n", src_len, src.size());
        return 1;
    }
    return 0;
}
