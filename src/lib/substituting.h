// The core's substituting calls between double-byte text and UTF-8: the
// exported wrappers' calls, defined here, inline, so that each wrapper
// holds its whole way from the call to the kernel's fast path and back.
// A call of 64 bytes converts for a few hundred instructions; passing a
// Progress through memory, a second dispatch and the set-up of the steps
// cost a good part of that again.  The fast path goes first and usually
// ends the call; what it leaves goes on in the steps of decode.cpp and
// encode.cpp, which alone define the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "convert.h"
#include "hz.h"
#include "kernels/baseline.h"
#include "kernels/baseline_decode_paths.h"
#include "kernels/baseline_encode_runs.h"
#include "kernels/avx2_small_encode.h"
#include "kernels/kernel.h"
#include "utf8.h"

namespace cjk {

// Where a call began: what it consumed and wrote is counted from there.
struct CallStart {
    const uchar* source;
    uchar* destination;
};

// The rest of a call below from `rest` on, where a fast path of `paths`
// (`runs`) stopped in front of something for the steps, or the whole call
// for a kernel without fast paths: the steps, with the fast paths when
// there are.  Out of line: most calls never get here.
Progress decode_rest_substituting(const DecoderTables& tables, bool hz_escapes, CallStart start,
                                  const Cursor& rest, DecodeState& state, uchar sub,
                                  const DecoderPaths& paths);
Progress encode_rest_substituting(const Encoding& tables, CallStart start, const Cursor& rest,
                                  uchar sub, EncoderRuns runs);

// Up to how many source bytes an AVX-512 call goes to the baseline paths
// directly: no block of that kernel fits in it (a block loop wants 65), so
// this saves the vector entry's tests and its second call.  (AVX2's blocks
// do run in such a call, and on Korean text they beat the baseline there.)
inline constexpr std::size_t kBaselineCallsUpTo = 64;

namespace substituting_calls {

// The escapes that write nothing and only choose the next resting state
// ("~{", "~}", '~' before a line end): whether `second` after a '~' is
// one, and if so whether a section is open after it.
inline bool switches_state(uchar second, bool in_section, bool& next) {
    if (second == kHzOpen || second == kHzClose) {
        next = second == kHzOpen;
        return true;
    }
    next = in_section;
    return second == '\n' || second == '\r';
}

// The kernel's fast path of the state at once, the steps only for what it
// leaves and they may take.  A small call mostly ends where the fast path
// stops, at the end of the source or with the destination full; anything
// else is the rest of the call.
template <bool hz_escapes>
__attribute__((always_inline)) inline Progress
decode_kernel_first(const DecoderTables& tables, std::span<const uchar> source,
                    std::span<uchar> destination, DecodeState& state, uchar sub,
                    const DecoderPaths& paths) {
    Cursor cursor{source.data(), source.data() + source.size(), destination.data(),
                  destination.data() + destination.size()};
    bool in_section = state.in_gb_section;
    if (in_section)
        paths.section(tables, cursor, sub);
    else
        (hz_escapes ? paths.plain_hz : paths.plain)(tables, cursor, sub);
    // HZ text: from the first escape that only switches state on, both
    // states by turns (in one call of the kernel's path for both when it
    // has one), so that a small call does not go to the steps at each.
    if constexpr (hz_escapes) {
        bool next;
        if (paths.hz != nullptr && cursor.read_end - cursor.read >= 2 &&
            cursor.out != cursor.out_end && cursor.read[0] == kHzEscape &&
            switches_state(cursor.read[1], in_section, next)) {
            cursor.read += 2;
            in_section = next;
            paths.hz(tables, cursor, sub, in_section);
        }
    }
    Progress progress;
    progress.consumed = static_cast<std::size_t>(cursor.read - source.data());
    progress.written = static_cast<std::size_t>(cursor.out - destination.data());
    const std::size_t left = source.size() - progress.consumed;
    const std::size_t room = destination.size() - progress.written;
    if (left == 0) {
        // source_used_up
    } else if (room == 0) {
        progress.stop = Stop::destination_full;
    } else {
        // The fast path mostly stops in front of a pair or escape cut by
        // the end of the source, or a pair without room: told here as the
        // steps would tell them, without their set-up.
        const uchar b = cursor.read[0];
        const bool line_end = b == '\n' || b == '\r';
        // Whether b begins a pair (in a section, a '~' with the escapes on
        // may begin an escape instead).
        const bool leads = in_section ? !line_end && !(hz_escapes && b == kHzEscape)
                                      : is_lead_byte(b);
        std::size_t pair_length = 0;
        if (left >= 2 && leads) {
            const std::uint16_t code_point =
                in_section ? forward_lookup(tables.forward, b | 0x80, cursor.read[1] | 0x80)
                           : forward_lookup(tables.forward, b, cursor.read[1]);
            pair_length = code_point == 0 ? 1 : static_cast<std::size_t>(utf8_length(code_point));
        }
        if (left == 1 && (leads || (hz_escapes && b == kHzEscape))) {
            progress.stop = Stop::incomplete;
            progress.length = 1;
        } else if (pair_length > room) {
            progress.stop = Stop::destination_full;
        } else [[unlikely]] {
            // A state object of its own for the steps, so that the caller's
            // need not live in memory on the way that most calls take.
            DecodeState steps_state{in_section};
            progress = decode_rest_substituting(tables, hz_escapes,
                                                {source.data(), destination.data()}, cursor,
                                                steps_state, sub, paths);
            in_section = steps_state.in_gb_section;
        }
    }
    state.in_gb_section = in_section;
    return progress;
}

// UTF-8 into plain text: the kernel's fast path alone, with the steps only
// for what it leaves and they may take.  The fast path takes everything up
// to a byte that begins no sequence, a sequence the end of the source cuts
// or a character that does not fit, where the steps would stop at once
// too; so a call usually ends here.
// `fast` is the fast path itself (a function, or the baseline's inline),
// `runs` the same as the steps take it.
template <typename FastPath>
__attribute__((always_inline)) inline Progress
encode_kernel_first(const Encoding& tables, std::span<const uchar> source,
                    std::span<uchar> destination, uchar sub, FastPath fast, EncoderRuns runs) {
    Cursor cursor{source.data(), source.data() + source.size(), destination.data(),
                  destination.data() + destination.size()};
    fast(tables.flat_reverse, cursor, sub);
    Progress progress;
    progress.consumed = static_cast<std::size_t>(cursor.read - source.data());
    progress.written = static_cast<std::size_t>(cursor.out - destination.data());
    const std::size_t left = source.size() - progress.consumed;
    if (left == 0) {
        // source_used_up
    } else if (cursor.out == cursor.out_end) {
        progress.stop = Stop::destination_full;
    } else {
        // As the steps stop in front of a byte that begins no sequence, and
        // of one that the source does not hold whole.
        const int length = utf8_sequence_length(cursor.read[0]);
        if (length == 0 || left < static_cast<std::size_t>(length)) {
            progress.stop = length == 0 ? Stop::bad_sequence : Stop::incomplete;
            progress.length = static_cast<std::uint8_t>(length == 0 ? 1 : left);
        } else [[unlikely]] {
            progress = encode_rest_substituting(tables, {source.data(), destination.data()},
                                                cursor, sub, runs);
        }
    }
    return progress;
}

} // namespace substituting_calls

// decode() into UTF-8, substituting `substitute` for each bad sequence,
// with the kernel's paths and `hz_escapes` known where the call is made.
// Where the kernel's paths would be the baseline's anyway, they are called
// directly, without the look-up.
template <bool hz_escapes>
__attribute__((always_inline)) inline Progress
decode_substituting(const DecoderTables& tables, std::span<const uchar> source,
                    std::span<uchar> destination, DecodeState& state, uchar substitute,
                    Kernel kernel) {
    if (kernel == Kernel::baseline ||
        (kernel == Kernel::avx512 && source.size() <= kBaselineCallsUpTo)) [[likely]]
        return substituting_calls::decode_kernel_first<hz_escapes>(
            tables, source, destination, state, substitute,
            baseline_decoding::kBaselinePaths<OnError::substitute>);
    const DecoderPaths& paths = decoder_kernel(kernel).substituting;
    if (paths.plain == nullptr) [[unlikely]] { // the scalar kernel: no fast path at all
        const Cursor whole{source.data(), source.data() + source.size(), destination.data(),
                           destination.data() + destination.size()};
        return decode_rest_substituting(tables, hz_escapes, {source.data(), destination.data()},
                                        whole, state, substitute, paths);
    }
    return substituting_calls::decode_kernel_first<hz_escapes>(tables, source, destination, state,
                                                               substitute, paths);
}

// encode() of UTF-8 into plain text through `tables`, substituting, with
// nothing to set up or pass through memory.
__attribute__((always_inline)) inline Progress
encode_substituting(const Encoding& tables, std::span<const uchar> source,
                    std::span<uchar> destination, uchar substitute, Kernel kernel) {
    // avx2r's sixteen-character steps want 64 bytes ahead.  A small call
    // of Korean text takes its small-call path (avx2_small_encode.cpp),
    // which does not branch at each space, and so does one of Chinese text
    // that begins with a wide character (in rounds of sixteen characters
    // that path beats the baseline's loop there too); any other takes the
    // baseline's loop that runs up to its last character (see
    // baseline_encode_runs.h), called directly (a mostly-ASCII call that
    // the small path would send there anyway spares its call).
#if defined(__x86_64__)
    if (kernel == Kernel::avx2r && source.size() <= kSmallCallBytes &&
        (tables.text == TextShape::spaced_words ||
         small_call_begins_wide(source.data(), source.size()))) [[likely]]
        return substituting_calls::encode_kernel_first(tables, source, destination, substitute,
                                                       avx2r_encode_small_substituting,
                                                       kBaselineEncoder.substituting);
#endif
    if ((kernel == Kernel::baseline || kernel == Kernel::avx2r) &&
        source.size() <= kBaselineCallsUpTo) [[likely]]
        return substituting_calls::encode_kernel_first(
            tables, source, destination, substitute,
            baseline_encoding::encode_runs<OnError::substitute, true>,
            kBaselineEncoder.substituting);
    const EncoderRuns runs = encoder_kernel(kernel).substituting;
    if (runs == nullptr) [[unlikely]] { // the scalar kernel: no fast path at all
        const Cursor whole{source.data(), source.data() + source.size(), destination.data(),
                           destination.data() + destination.size()};
        return encode_rest_substituting(tables, {source.data(), destination.data()}, whole,
                                        substitute, nullptr);
    }
    return substituting_calls::encode_kernel_first(tables, source, destination, substitute, runs,
                                                   runs);
}

} // namespace cjk
