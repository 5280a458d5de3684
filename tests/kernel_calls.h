// The conversion call with the kernel named: the exported functions'
// dispatch by conversion number, over the core with the given fast paths.
// Tests and fuzzers use it to run every kernel the machine has against the
// scalar core alone, which has no fast path at all.
#pragma once

#include <cstdint>
#include <vector>

#include "encodings.h"
#include "from_utf8.h"
#include "kernels/kernel.h"
#include "to_utf8.h"

namespace kernels {

enum class Direction { ToUtf8, FromUtf8 };

// Claimed numbers only; 18 and every other number give -1 untouched.
inline std::int32_t call(Direction d, cjk::Kernel kernel, std::uint32_t conversion, const char* src,
                         std::int32_t* src_len, char* dst, std::int32_t* dst_len,
                         std::int32_t* state, char substitute) {
    const cjk::Encoding* e = cjk::claimed_encoding(conversion);
    if (e == nullptr)
        return -1;
    if (d == Direction::FromUtf8)
        return cjk::utf8_to_dbcs(*e, src, src_len, dst, dst_len, substitute, kernel);
    return cjk::dbcs_to_utf8(cjk::decoder_tables(*e), reinterpret_cast<const uchar*>(src), src_len,
                             reinterpret_cast<uchar*>(dst), dst_len, state, substitute,
                             e->hz_escapes, kernel);
}

// What a per-kernel test program exits with, before running any test, when
// this machine cannot run the kernel it was registered for (CTest reports
// the tests as skipped).
inline constexpr int kSkipExitCode = 77;

// The kernel a per-kernel test program tests: the one the library chose
// (for both directions, being pinned), which the program's environment has
// checked is the one asked for.
inline cjk::Kernel kernel_under_test() { return cjk::chosen_decoder_kernel(); }

// The kernels this machine runs other than the scalar core.
inline std::vector<cjk::Kernel> fast_kernels() {
    std::vector<cjk::Kernel> all;
    for (cjk::Kernel k : cjk::kAllKernels)
        if (k != cjk::Kernel::scalar && cjk::kernel_available(k))
            all.push_back(k);
    return all;
}

} // namespace kernels
