// The decoder's steps: double-byte text (with the HZ escapes when asked)
// into UTF-8 or UCS-4, a byte at a time.  They alone define what decoding
// does; the kernels' fast paths take, in the resting states, only what the
// steps would take the same way.
#include <cassert>
#include <cstring>

#include "convert.h"
#include "decoder_states.h"
#include "hz.h"
#include "substituting.h"
#include "utf8.h"

namespace cjk {
namespace {

constexpr uchar kHighBit = 0x80;
// A '~' inside a GB section that opens no escape is the first byte of a
// pair, read with the high bit set like every byte there.
constexpr uchar kTildeAsLead = kHzEscape | kHighBit;

constexpr bool is_line_end(uchar b) { return b == '\n' || b == '\r'; }

// How many resting states the stopping mode's steps go through at the
// start of a call before the kernel's fast path gets its turn.
constexpr int kStepsBeforeKernel = 16;

// From how many source bytes a kernel's path for both HZ states is worth
// its set-up: a small call, which holds a section or two at most, goes
// faster by the path of its state alone.
constexpr std::size_t kHzTurnsFrom = 256;

// The escapes that write nothing and only choose the next resting state:
// "~{" opens a GB section, "~}" closes it, and '~' before a line end joins
// the lines, dropping both.  Gives the state that follows the '~' and
// `second`, or -1 when the two are something else.
constexpr int32 state_after_switch(int32 resting, uchar second) {
    if (second == kHzOpen)
        return STATE_ALT_NORMAL;
    if (second == kHzClose)
        return STATE_NORMAL;
    if (is_line_end(second))
        return resting;
    return -1;
}

// UTF-8 output: a pair's code point in its 1 to 3 bytes; a literal byte
// and the substitute one byte each.
struct Utf8Target {
    static constexpr std::size_t kUnit = 1;
    static std::size_t pair_length(std::uint16_t code_point) {
        return code_point == 0 ? kUnit : static_cast<std::size_t>(utf8_length(code_point));
    }
    static uchar* put_pair(std::uint16_t code_point, uchar* out, std::uint32_t sub) {
        return cjk::put_pair(code_point, out, static_cast<uchar>(sub));
    }
    static uchar* put_unit(std::uint32_t value, uchar* out) {
        *out = static_cast<uchar>(value);
        return out + 1;
    }
};

// UCS-4 output: everything one 32-bit unit in the machine's byte order.
struct Ucs4Target {
    static constexpr std::size_t kUnit = 4;
    static std::size_t pair_length(std::uint16_t) { return kUnit; }
    static uchar* put_pair(std::uint16_t code_point, uchar* out, std::uint32_t sub) {
        return put_unit(code_point == 0 ? sub : code_point, out);
    }
    static uchar* put_unit(std::uint32_t value, uchar* out) {
        std::memcpy(out, &value, kUnit);
        return out + kUnit;
    }
};

// `counted`: the substitutes are counted, and the kernel's paths (the
// stopping ones) leave each of them to these steps.
template <typename Target, OnError on_error, bool counted = false>
Progress decode_steps(const Decoder& decoder, std::span<const uchar> source,
                      std::span<uchar> destination, DecodeState& resting_state,
                      std::uint32_t substitute, const DecoderPaths* fast) {
    constexpr bool stops_at_errors = on_error == OnError::stop;
    const ForwardRow* const table = decoder.tables.forward;
    const DecoderTables& tables = decoder.tables;
    const bool hz_escapes = decoder.hz_escapes;
    const bool lone_leads = stops_at_errors && decoder.lone_leads;
    const uchar lowest_trail = decoder.lowest_trail;
    constexpr std::size_t unit = Target::kUnit;
    int32 state_now = resting_state.in_gb_section ? STATE_ALT_NORMAL : STATE_NORMAL;
    std::size_t src_left = source.size(); // drops only when a character or escape is complete
    std::size_t dst_free = destination.size();
    std::size_t unread = src_left;        // bytes not yet taken at the read position
    const uchar* read = source.data();
    uchar* out = destination.data();
    bool stop = false;                    // set with the reason in `progress`
    Progress progress;
    uchar lead = 0;
    int32 remembered = STATE_NORMAL;      // where a '~' was read
    const auto sub = static_cast<uchar>(substitute); // the kernels write UTF-8 only
    // The kernel's fast paths of the two resting states, or none.
    using FastPath = void (*)(const DecoderTables&, Cursor&, uchar);
    const FastPath plain_path = fast ? (hz_escapes ? fast->plain_hz : fast->plain) : nullptr;
    const FastPath section_path = fast ? fast->section : nullptr;
    // With the escapes on, a kernel may take both resting states at once.
    const auto hz_path = fast && hz_escapes ? fast->hz : nullptr;
    // In the stopping mode a call begins with a few steps: a caller that
    // goes on past every bad sequence calls again in front of the next,
    // often within a few characters, and should not pay a kernel's set-up
    // (and a block that it refuses) to learn that.  Counting, the steps
    // take a few more after each substitute, for the same reason.
    constexpr bool paced = stops_at_errors || counted;
    int steps_first = paced ? kStepsBeforeKernel : 0;

    auto count_substitute = [&] {
        ++progress.substituted;
        steps_first = kStepsBeforeKernel;
    };
    auto stop_at = [&](Stop why, std::uint8_t length) {
        stop = true;
        progress.stop = why;
        progress.length = length;
    };
    // Writes the code point of a completed pair when it fits, else stops
    // with the pair unconsumed; an unmapped pair becomes one substitute, or
    // stops the call in front of it: in front of the lead byte alone when
    // the faces' reading takes the second byte for no trail, so that it is
    // read again.
    auto finish_pair = [&](std::uint16_t code_point, bool second_can_trail) {
        if (stops_at_errors && code_point == 0)
            return stop_at(Stop::bad_sequence, second_can_trail ? 2 : 1);
        const std::size_t length = Target::pair_length(code_point);
        if (dst_free < length)
            return stop_at(Stop::destination_full, 0);
        out = Target::put_pair(code_point, out, substitute);
        dst_free -= length;
        src_left -= 2;
        if (counted && code_point == 0)
            count_substitute();
    };
    // A byte that stands for itself, or the substitute.
    auto put_unit = [&](std::uint32_t value) {
        if (unit > 1 && dst_free < unit)
            return stop_at(Stop::destination_full, 0);
        out = Target::put_unit(value, out);
        dst_free -= unit;
        --src_left;
    };

    while (unread > 0 && dst_free > 0 && !stop) {
        if (state_now == STATE_NORMAL || state_now == STATE_ALT_NORMAL) {
            // In a resting state the kernel's fast path goes first.  It
            // takes only what the steps below would take the same way, so
            // after it the steps go on exactly where it stopped.
            if (plain_path != nullptr && (!paced || steps_first == 0)) {
                Cursor cursor{read, read + unread, out, out + dst_free};
                if (hz_path != nullptr && unread >= kHzTurnsFrom) {
                    bool in_section = state_now == STATE_ALT_NORMAL;
                    hz_path(tables, cursor, sub, in_section);
                    state_now = in_section ? STATE_ALT_NORMAL : STATE_NORMAL;
                } else {
                    (state_now == STATE_NORMAL ? plain_path : section_path)(tables, cursor, sub);
                }
                const auto taken = static_cast<std::size_t>(cursor.read - read);
                unread -= taken;
                src_left -= taken;
                dst_free -= static_cast<std::size_t>(cursor.out - out);
                read = cursor.read;
                out = cursor.out;
                if (unread == 0 || dst_free == 0)
                    break;
            }
            if (paced && steps_first > 0)
                --steps_first;
            // The escapes that only switch state are taken here whole, for
            // every kernel, so that HZ text goes straight back to the fast
            // path after each "~{" and "~}".  Anything else after a '~',
            // and a '~' that the source ends after, is the steps'.
            if (hz_escapes && unread >= 2 && read[0] == kHzEscape) {
                if (const int32 next = state_after_switch(state_now, read[1]); next >= 0) {
                    read += 2;
                    unread -= 2;
                    src_left -= 2;
                    state_now = next;
                    continue;
                }
            }
        }

        const uchar b = *read++;
        --unread;
        switch (state_now) {
        case STATE_NORMAL:
            if (b == kHzEscape && hz_escapes) {
                remembered = STATE_NORMAL;
                state_now = STATE_ESCAPE;
            } else if (is_lead_byte(b)) {
                lead = b;
                state_now = STATE_LEAD;
            } else if (b < kHighBit) {
                put_unit(b);
            } else if (stops_at_errors) {
                stop_at(Stop::bad_sequence, 1); // 0x80 and 0xFF begin nothing
            } else {
                put_unit(substitute);
                if (counted && !stop)
                    count_substitute();
            }
            break;

        case STATE_LEAD:
            // Substituting, the second byte always goes with the lead byte,
            // trail byte or not.
            finish_pair(forward_lookup(table, lead, b),
                        !lone_leads || (b >= lowest_trail && b != 0xFF));
            state_now = STATE_NORMAL;
            break;

        case STATE_ESCAPE:
            // Not an escape that switches state: those never get here.
            state_now = STATE_NORMAL;
            if (remembered == STATE_ALT_NORMAL) {
                // The '~' leads a pair; b is read again as its second byte.
                lead = kTildeAsLead;
                --read;
                ++unread;
                state_now = STATE_ALT_LEAD;
            } else if (b == kHzEscape) {
                put_unit(kHzEscape);
                if (!stop)
                    --src_left; // the second '~' too
            } else if (stops_at_errors && b >= kHighBit) {
                // No escape: the '~' stays.  A byte with the high bit set
                // would not be UTF-8: it is the bad sequence after it.
                put_unit(kHzEscape);
                if (!stop)
                    stop_at(Stop::bad_sequence, 1);
            } else if (dst_free >= 2 * unit) {
                // No escape: the '~' stays, and a byte with the high bit set
                // is replaced like any stray byte.
                out = Target::put_unit(kHzEscape, out);
                out = Target::put_unit(b < kHighBit ? b : substitute, out);
                dst_free -= 2 * unit;
                src_left -= 2;
                if (counted && b >= kHighBit)
                    count_substitute();
            } else {
                stop_at(Stop::destination_full, 0);
            }
            break;

        case STATE_ALT_NORMAL:
            if (b == kHzEscape && hz_escapes) {
                remembered = STATE_ALT_NORMAL;
                state_now = STATE_ESCAPE;
            } else if (is_line_end(b)) {
                // A line end closes the GB section.
                put_unit(b);
                if (!stop)
                    state_now = STATE_NORMAL;
            } else {
                lead = b | kHighBit;
                state_now = STATE_ALT_LEAD;
            }
            break;

        case STATE_ALT_LEAD:
            finish_pair(forward_lookup(table, lead, b | kHighBit), !lone_leads || !is_line_end(b));
            state_now = STATE_ALT_NORMAL;
            break;
        }
    }

    // The source ran out inside a sequence: it stays unconsumed, and the
    // next call starts it again from the state in which it began.
    const bool cut = state_now == STATE_LEAD || state_now == STATE_ESCAPE ||
                     state_now == STATE_ALT_LEAD;
    if (state_now == STATE_LEAD)
        state_now = STATE_NORMAL;
    else if (state_now == STATE_ESCAPE)
        state_now = remembered;
    else if (state_now == STATE_ALT_LEAD)
        state_now = STATE_ALT_NORMAL;

    assert(state_now == STATE_NORMAL || state_now == STATE_ALT_NORMAL);
    resting_state.in_gb_section = state_now == STATE_ALT_NORMAL;

    progress.consumed = source.size() - src_left;
    progress.written = destination.size() - dst_free;
    if (!stop) {
        if (cut) {
            progress.stop = Stop::incomplete;
            progress.length = static_cast<std::uint8_t>(src_left);
        } else {
            progress.stop = src_left == 0 ? Stop::source_used_up : Stop::destination_full;
        }
    }
    return progress;
}

template <typename Target>
Progress decode_in(const Decoder& decoder, std::span<const uchar> source,
                   std::span<uchar> destination, DecodeState& state, ErrorMode errors,
                   const DecoderKernel* kernel) {
    const DecoderPaths* substituting = kernel ? &kernel->substituting : nullptr;
    const DecoderPaths* stopping = kernel ? &kernel->stopping : nullptr;
    if (errors.on_error == OnError::stop)
        return decode_steps<Target, OnError::stop>(decoder, source, destination, state,
                                                   errors.substitute, stopping);
    if (errors.counted)
        return decode_steps<Target, OnError::substitute, true>(decoder, source, destination,
                                                               state, errors.substitute, stopping);
    return decode_steps<Target, OnError::substitute>(decoder, source, destination, state,
                                                     errors.substitute, substituting);
}

} // namespace

void writeUtf8(std::uint32_t code_point, uchar* dst) { put_utf8(code_point, dst); }

Progress decode(const Decoder& decoder, std::span<const uchar> source,
                std::span<uchar> destination, DecodeState& state, ErrorMode errors,
                Kernel kernel) {
    if (decoder.target == UnicodeForm::ucs4)
        return decode_in<Ucs4Target>(decoder, source, destination, state, errors, nullptr);
    // The scalar kernel has no fast path at all.
    const DecoderKernel& paths = decoder_kernel(kernel);
    if (errors.on_error == OnError::substitute && !errors.counted &&
        paths.substituting.plain != nullptr) {
        const auto sub = static_cast<uchar>(errors.substitute);
        return decoder.hz_escapes
                   ? substituting_calls::decode_kernel_first<true>(
                         decoder.tables, source, destination, state, sub, paths.substituting)
                   : substituting_calls::decode_kernel_first<false>(
                         decoder.tables, source, destination, state, sub, paths.substituting);
    }
    return decode_in<Utf8Target>(decoder, source, destination, state, errors,
                                 paths.substituting.plain != nullptr ? &paths : nullptr);
}

Progress decode_rest_substituting(const DecoderTables& tables, bool hz_escapes, CallStart start,
                                  const Cursor& rest, DecodeState& state, uchar sub,
                                  const DecoderPaths& paths) {
    Progress progress = decode_steps<Utf8Target, OnError::substitute>(
        {tables, hz_escapes}, {rest.read, rest.read_end}, {rest.out, rest.out_end}, state, sub,
        paths.plain != nullptr ? &paths : nullptr);
    progress.consumed += static_cast<std::size_t>(rest.read - start.source);
    progress.written += static_cast<std::size_t>(rest.out - start.destination);
    return progress;
}

} // namespace cjk
