// The differential check of the conversion fuzzers: every kernel the
// machine has against the scalar core, call by call, in both of the core's
// modes (substituting through the conversion call, and stopping in front
// of every bad sequence or character without a code, the caller going on
// after it).  Both make the same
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

#include "convert.h"
#include "kernel_calls.h"

namespace fuzz {

struct CallResult {
    std::int32_t result, src_len, dst_len, state;
    std::string dst;
};

// In the stopping mode `result` is the reason the core stopped and the
// length of what it stopped at, and `src_len` goes past a bad sequence or
// a character without a code, as a caller that goes on does.
inline CallResult kernel_call(kernels::Direction dir, cjk::Kernel kernel, std::uint32_t conversion,
                              std::string_view src, std::int32_t room, std::int32_t state,
                              char substitute, cjk::OnError mode = cjk::OnError::substitute) {
    const auto source = std::make_unique<char[]>(src.size() + (src.empty() ? 1 : 0));
    std::copy(src.begin(), src.end(), source.get());
    CallResult r{0, static_cast<std::int32_t>(src.size()), room, state,
                 std::string(static_cast<std::size_t>(room > 0 ? room : 0), '\xA5')};
    const auto dst = std::make_unique<char[]>(r.dst.size() + (r.dst.empty() ? 1 : 0));
    std::copy(r.dst.begin(), r.dst.end(), dst.get());
    const cjk::Encoding* encoding = cjk::claimed_encoding(conversion);
    if (mode == cjk::OnError::substitute || encoding == nullptr || src.empty() || room <= 0) {
        r.result = kernels::call(dir, kernel, conversion, source.get(), &r.src_len, dst.get(),
                                 &r.dst_len, &r.state, substitute);
    } else {
        const std::span<const uchar> in(reinterpret_cast<const uchar*>(source.get()), src.size());
        const std::span<uchar> out(reinterpret_cast<uchar*>(dst.get()), r.dst.size());
        cjk::Progress p;
        if (dir == kernels::Direction::ToUtf8) {
            // A state word the wrappers would reset reads as plain text.
            cjk::DecodeState resting{state == cjk::STATE_ALT_NORMAL};
            p = cjk::decode({cjk::decoder_tables(*encoding), encoding->hz_escapes}, in, out, resting,
                            cjk::kStopAtErrors, kernel);
            r.state = resting.in_gb_section ? cjk::STATE_ALT_NORMAL : cjk::STATE_NORMAL;
        } else {
            cjk::EncodeState unused;
            p = cjk::encode({encoding}, in, out, unused, cjk::kStopAtErrors, kernel);
        }
        const bool goes_on = p.stop == cjk::Stop::bad_sequence || p.stop == cjk::Stop::no_code;
        r.src_len = static_cast<std::int32_t>(p.consumed + (goes_on ? p.length : 0));
        r.dst_len = static_cast<std::int32_t>(p.written);
        r.result = static_cast<std::int32_t>(p.stop) << 8 | p.length;
        if (r.src_len == 0 && r.dst_len == 0)
            r.result = -1; // nothing converted: the caller's loop ends there
    }
    r.dst.assign(dst.get(), r.dst.size());
    return r;
}

// One kernel in one mode against the scalar core.
template <typename Steps>
std::string kernel_against_scalar(cjk::Kernel kernel, cjk::OnError mode, kernels::Direction dir,
                                  std::uint32_t conversion, std::string_view text,
                                  std::int32_t state, char substitute, const Steps& steps,
                                  std::int32_t drain_room) {
    std::size_t pos = 0, avail_end = 0;
    std::int32_t word = state;
    // In the stopping mode every bad sequence ends a call, and every call
    // has buffers of its own: past this many calls the rest of a text is
    // left to the substituting mode, which takes it in few calls.
    constexpr int kStoppingCalls = 400;
    int calls = 0;
    auto one = [&](std::size_t avail, std::int32_t room) -> std::string {
        if (mode == cjk::OnError::stop && ++calls > kStoppingCalls) {
            pos = text.size();
            return {};
        }
        const std::string_view src = text.substr(pos, avail);
        const CallResult want = kernel_call(dir, cjk::Kernel::scalar, conversion, src, room, word,
                                            substitute, mode);
        const CallResult got =
            kernel_call(dir, kernel, conversion, src, room, word, substitute, mode);
        if (got.result != want.result || got.src_len != want.src_len ||
            got.dst_len != want.dst_len || got.state != want.state || got.dst != want.dst)
            return std::string("kernel ") + cjk::kernel_name(kernel) +
                   " differs from the scalar core at source offset " + std::to_string(pos) + " (" +
                   std::to_string(avail) + " bytes, room " + std::to_string(room) +
                   (mode == cjk::OnError::stop ? ", stopping)" : ")");
        word = want.state;
        if (want.result != -1)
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
    // (The same for the room of the calls that drain the text: in the
    // stopping mode, a smaller one.)
    const std::int32_t room =
        mode == cjk::OnError::stop ? std::min<std::int32_t>(drain_room, 4099) : drain_room;
    for (;;) {
        const std::size_t before = pos;
        if (std::string diff = one(text.size() - pos, room); !diff.empty())
            return diff;
        if (pos == before || pos == text.size())
            break;
    }
    return {};
}

// Runs the steps (source bytes made available, room) and then calls with
// `drain_room` until the text is used up or the calls stop converting; at
// every call, in both modes, each kernel must do what the scalar core
// does.  Returns the first difference, or an empty string.
template <typename Steps>
std::string kernels_against_scalar(kernels::Direction dir, std::uint32_t conversion,
                                   std::string_view text, std::int32_t state, char substitute,
                                   const Steps& steps, std::int32_t drain_room) {
    for (const cjk::OnError mode : {cjk::OnError::substitute, cjk::OnError::stop})
        for (const cjk::Kernel kernel : kernels::fast_kernels())
            if (std::string diff = kernel_against_scalar(kernel, mode, dir, conversion, text, state,
                                                         substitute, steps, drain_room);
                !diff.empty())
                return diff;
    return {};
}

} // namespace fuzz
