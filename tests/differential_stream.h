// A text converted call after call by the kernel under test and by the
// scalar core, side by side: each call must give the same result, counts,
// state word and destination buffer (the bytes beyond those written too).
// The first difference is described by where it lies in the source and in
// the output, so that a single wrong character can be found at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "guarded_memory.h"
#include "kernels/kernel.h"

namespace differential {

struct Call {
    std::int32_t result, consumed, written, state;
    std::string dst;
    // The core's stopping mode: why it stopped (and the length of what it
    // stopped at); 0 for the conversion call.
    std::int32_t stop = 0;
};

// What one call of a direction does: Convert(kernel, src, count, room,
// state) returns the call's Call, its destination `room` bytes plus 16
// canary bytes.
template <typename Convert>
std::string first_difference(cjk::Kernel kernel, std::string_view text, std::int32_t room,
                             std::int32_t state, const Convert& convert) {
    // The text ends at an inaccessible page: no call may read past its count.
    static GuardedMemory memory(80);
    const char* const src = memory.place(text);
    std::size_t pos = 0;
    std::size_t out_pos = 0; // of the whole output so far
    for (int calls = 0; pos < text.size(); ++calls) {
        const auto count = static_cast<std::int32_t>(text.size() - pos);
        const Call want = convert(cjk::Kernel::scalar, src + pos, count, room, state);
        const Call got = convert(kernel, src + pos, count, room, state);
        if (got.result != want.result || got.consumed != want.consumed ||
            got.written != want.written || got.state != want.state || got.dst != want.dst ||
            got.stop != want.stop) {
            std::size_t byte = 0;
            while (byte < want.dst.size() && got.dst[byte] == want.dst[byte])
                ++byte;
            return "call " + std::to_string(calls) + " from source offset " + std::to_string(pos) +
                   ": result " + std::to_string(got.result) + " for " + std::to_string(want.result) +
                   ", consumed " + std::to_string(got.consumed) + " for " +
                   std::to_string(want.consumed) + ", wrote " + std::to_string(got.written) +
                   " for " + std::to_string(want.written) + ", state " + std::to_string(got.state) +
                   " for " + std::to_string(want.state) + ", stop " + std::to_string(got.stop) +
                   " for " + std::to_string(want.stop) +
                   (byte < want.dst.size() ? ", first wrong output byte at " +
                                                 std::to_string(out_pos + byte) + " of the output"
                                           : std::string());
        }
        if (want.result != 0)
            break;
        pos += static_cast<std::size_t>(want.consumed);
        out_pos += static_cast<std::size_t>(want.written);
        state = want.state;
    }
    return {};
}

} // namespace differential
