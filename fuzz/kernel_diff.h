// The differential check of the conversion fuzzers: every kernel the
// machine has against the scalar core, call by call.  Both make the same
// calls (same source bytes, count, room, state word and substitute, the
// destination filled alike) and each call must give the same result, the
// same counts, the same state word and the same destination buffer, bytes
// beyond those written included.  A kernel that reads past the source count
// or writes past the room is also caught by AddressSanitizer: the source
// and destination are allocations of exactly those sizes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kernel_calls.h"

namespace fuzz {

struct CallResult {
    std::int32_t result, src_len, dst_len, state;
    std::string dst;
};

inline CallResult kernel_call(kernels::Direction dir, cjk::Kernel kernel, std::uint32_t conversion,
                              std::string_view src, std::int32_t room, std::int32_t state,
                              char substitute) {
    const auto source = std::make_unique<char[]>(src.size() + (src.empty() ? 1 : 0));
    std::copy(src.begin(), src.end(), source.get());
    CallResult r{0, static_cast<std::int32_t>(src.size()), room, state,
                 std::string(static_cast<std::size_t>(room > 0 ? room : 0), '\xA5')};
    const auto dst = std::make_unique<char[]>(r.dst.size() + (r.dst.empty() ? 1 : 0));
    std::copy(r.dst.begin(), r.dst.end(), dst.get());
    r.result = kernels::call(dir, kernel, conversion, source.get(), &r.src_len, dst.get(),
                             &r.dst_len, &r.state, substitute);
    r.dst.assign(dst.get(), r.dst.size());
    return r;
}

// Runs the steps (source bytes made available, room) and then calls with
// `drain_room` until the text is used up or the calls stop converting; at
// every call the kernel must do what the scalar core does.  Returns the
// first difference, or an empty string.
template <typename Steps>
std::string kernels_against_scalar(kernels::Direction dir, std::uint32_t conversion,
                                   std::string_view text, std::int32_t state, char substitute,
                                   const Steps& steps, std::int32_t drain_room) {
    for (cjk::Kernel kernel : kernels::fast_kernels()) {
        std::size_t pos = 0, avail_end = 0;
        std::int32_t word = state;
        auto one = [&](std::size_t avail, std::int32_t room) -> std::string {
            const std::string_view src = text.substr(pos, avail);
            const CallResult want =
                kernel_call(dir, cjk::Kernel::scalar, conversion, src, room, word, substitute);
            const CallResult got = kernel_call(dir, kernel, conversion, src, room, word, substitute);
            if (got.result != want.result || got.src_len != want.src_len ||
                got.dst_len != want.dst_len || got.state != want.state || got.dst != want.dst)
                return std::string("kernel ") + cjk::kernel_name(kernel) +
                       " differs from the scalar core at source offset " + std::to_string(pos) +
                       " (" + std::to_string(avail) + " bytes, room " + std::to_string(room) + ")";
            word = want.state;
            if (want.result == 0)
                pos += static_cast<std::size_t>(want.src_len);
            return {};
        };
        for (const auto& step : steps) {
            avail_end = std::min(text.size(), avail_end + static_cast<std::size_t>(step.source_bytes));
            if (avail_end < pos)
                avail_end = pos;
            if (std::string diff = one(avail_end - pos, step.room); !diff.empty())
                return diff;
        }
        for (;;) {
            const std::size_t before = pos;
            if (std::string diff = one(text.size() - pos, drain_room); !diff.empty())
                return diff;
            if (pos == before || pos == text.size())
                break;
        }
    }
    return {};
}

} // namespace fuzz
