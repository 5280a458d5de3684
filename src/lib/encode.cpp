// The encoder's steps: UTF-8 or UCS-4 into double-byte text, plain or HZ,
// a character at a time.  They alone define what encoding does; the
// kernels' fast paths (UTF-8 into plain text) take only what the steps
// would take the same way.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "convert.h"
#include "hz.h"
#include "kernels/ascii_run.h"
#include "substituting.h"
#include "utf8.h"

namespace cjk {
namespace {

// How many characters the stopping mode's steps take at the start of a
// call before the kernel's fast path gets its turn.
constexpr int kStepsBeforeKernel = 16;

// UTF-8 as the library reads it: the lead byte alone says how long a
// sequence is (0: it begins none), the bytes after it are folded
// unexamined, as readUtf8 folds them (here with the length known, so that
// each fold is straight-line code).
struct Utf8Source {
    static int length(const uchar* in) { return utf8_sequence_length(*in); }
    static uint32 value(const uchar* in, int length) {
        switch (length) {
        case 1:
            return *in;
        case 2:
            return fold_utf8(in, 2);
        case 3:
            return fold_utf8(in, 3);
        case 4:
            return fold_utf8(in, 4);
        case 5:
            return fold_utf8(in, 5);
        default:
            return fold_utf8(in, 6);
        }
    }
};

// UCS-4: 32-bit units in the machine's byte order, each a character.
struct Ucs4Source {
    static int length(const uchar*) { return 4; }
    static uint32 value(const uchar* in, int) {
        uint32 code_point;
        std::memcpy(&code_point, in, sizeof code_point);
        return code_point;
    }
};

// Plain double-byte text: a 7-bit character or the substitute as one byte,
// a code as its two bytes, lead byte first.  Each put returns false, with
// nothing written, when the room is short.
struct PlainTarget {
    static bool put_byte(uchar byte, uchar*& out, std::size_t& room, EncodeState&) {
        if (room < 1)
            return false;
        *out++ = byte;
        --room;
        return true;
    }
    static bool put_code(std::uint16_t code, uchar*& out, std::size_t& room, EncodeState&) {
        if (room < 2)
            return false; // never half a code
        *out++ = static_cast<uchar>(code >> 8);
        *out++ = static_cast<uchar>(code & 0xFF);
        room -= 2;
        return true;
    }
};

// HZ: GB 2312 codes as 7-bit pairs inside "~{" ... "~}", everything else
// outside a section, '~' doubled.  A character and the escape in front of
// it are written together or not at all.
struct HzTarget {
    // A run of 7-bit characters other than '~' at `in` (UTF-8), written as
    // it is after closing an open section; how many it took.  Most of
    // mixed text is such runs.
    static std::size_t put_ascii_run(const uchar* in, std::size_t src_left, uchar*& out,
                                     std::size_t& room, EncodeState& state) {
        const std::size_t close = state.hz_section_open ? 2 : 0;
        if (*in >= 0x80 || *in == kHzEscape || room < close + 1)
            return 0;
        if (state.hz_section_open) {
            *out++ = kHzEscape;
            *out++ = kHzClose;
            state.hz_section_open = false;
            room -= 2;
        }
        const std::size_t copied = copy_ascii_run(in, out, std::min(src_left, room), true);
        out += copied;
        room -= copied;
        return copied;
    }

    static bool put_byte(uchar byte, uchar*& out, std::size_t& room, EncodeState& state) {
        const std::size_t close = state.hz_section_open ? 2 : 0;
        const std::size_t doubled = byte == kHzEscape ? 1 : 0;
        if (room < close + 1 + doubled)
            return false;
        if (state.hz_section_open) {
            *out++ = kHzEscape;
            *out++ = kHzClose;
            state.hz_section_open = false;
        }
        *out++ = byte;
        if (doubled)
            *out++ = kHzEscape;
        room -= close + 1 + doubled;
        return true;
    }
    static bool put_code(std::uint16_t code, uchar*& out, std::size_t& room, EncodeState& state) {
        const std::size_t open = state.hz_section_open ? 0 : 2;
        if (room < open + 2)
            return false;
        if (!state.hz_section_open) {
            *out++ = kHzEscape;
            *out++ = kHzOpen;
            state.hz_section_open = true;
        }
        *out++ = static_cast<uchar>(code >> 8 & 0x7F);
        *out++ = static_cast<uchar>(code & 0x7F);
        room -= open + 2;
        return true;
    }
};

// `counted`: the substitutes are counted, and the kernel's path (the
// stopping one) leaves each of them to these steps.
template <typename Source, typename Target, OnError on_error, bool counted = false>
Progress encode_steps(const Encoding& tables, std::span<const uchar> source,
                      std::span<uchar> destination, EncodeState& state, std::uint32_t substitute,
                      EncoderRuns fast_runs) {
    constexpr bool stops_at_errors = on_error == OnError::stop;
    std::size_t src_left = source.size();
    std::size_t dst_free = destination.size();
    const uchar* in = source.data();
    uchar* out = destination.data();
    const auto sub = static_cast<uchar>(substitute);
    const ReverseSlot* const index = tables.reverse;
    Progress progress;
    // In the stopping mode a call begins with a few characters by the
    // steps, and counting they take a few more after each substitute (see
    // decode.cpp).
    constexpr bool paced = stops_at_errors || counted;
    int steps_first = paced ? kStepsBeforeKernel : 0;

    auto stopped = [&](Stop why, int length, uint32 code_point) {
        progress.stop = why;
        progress.length = static_cast<std::uint8_t>(length);
        progress.code_point = code_point;
    };
    progress.stop = Stop::destination_full; // unless one below says otherwise
    while (src_left > 0 && dst_free > 0) {
        // The kernel's fast path goes first.  It takes only what the steps
        // below would take the same way, so after it the steps go on
        // exactly where it stopped.
        if (fast_runs != nullptr && (!paced || steps_first == 0)) {
            Cursor cursor{in, in + src_left, out, out + dst_free};
            fast_runs(tables.flat_reverse, cursor, sub);
            src_left -= static_cast<std::size_t>(cursor.read - in);
            dst_free -= static_cast<std::size_t>(cursor.out - out);
            in = cursor.read;
            out = cursor.out;
            if (src_left == 0 || dst_free == 0)
                break;
        }
        if (paced && steps_first > 0)
            --steps_first;
        if constexpr (std::is_same_v<Source, Utf8Source> && std::is_same_v<Target, HzTarget>) {
            if (const std::size_t copied =
                    HzTarget::put_ascii_run(in, src_left, out, dst_free, state)) {
                in += copied;
                src_left -= copied;
                continue;
            }
        }

        const int length = Source::length(in);
        if (length == 0) {
            stopped(Stop::bad_sequence, 1, 0); // not a sequence: never skipped
            break;
        }
        if (src_left < static_cast<std::size_t>(length)) {
            stopped(Stop::incomplete, static_cast<int>(src_left), 0);
            break;
        }
        const uint32 code_point = Source::value(in, length);

        // The order matters: every form of a value below 0x80 is a plain
        // byte without a lookup, and the room test for a two-byte code comes
        // only after a successful lookup, so a code point that cannot be
        // encoded still gets its substitute in the last byte of room.
        bool put;
        if (code_point <= 0x7F) {
            put = Target::put_byte(static_cast<uchar>(code_point), out, dst_free, state);
        } else if (const std::uint16_t code = reverse_lookup(index, code_point); code != 0) {
            put = Target::put_code(code, out, dst_free, state);
        } else if (stops_at_errors) {
            stopped(Stop::no_code, length, code_point);
            break;
        } else {
            put = Target::put_byte(sub, out, dst_free, state);
            if (counted && put) {
                ++progress.substituted;
                steps_first = kStepsBeforeKernel;
            }
        }
        if (!put)
            break;
        in += length;
        src_left -= static_cast<std::size_t>(length);
    }
    if (src_left == 0)
        progress.stop = Stop::source_used_up;
    progress.consumed = source.size() - src_left;
    progress.written = destination.size() - dst_free;
    return progress;
}

template <typename Source, typename Target>
Progress encode_in(const Encoding& tables, std::span<const uchar> source,
                   std::span<uchar> destination, EncodeState& state, ErrorMode errors,
                   const EncoderKernel* kernel) {
    if (errors.on_error == OnError::stop)
        return encode_steps<Source, Target, OnError::stop>(
            tables, source, destination, state, errors.substitute,
            kernel ? kernel->stopping : nullptr);
    if (errors.counted)
        return encode_steps<Source, Target, OnError::substitute, true>(
            tables, source, destination, state, errors.substitute,
            kernel ? kernel->stopping : nullptr);
    return encode_steps<Source, Target, OnError::substitute>(
        tables, source, destination, state, errors.substitute,
        kernel ? kernel->substituting : nullptr);
}

} // namespace

void readUtf8(const uchar* lead, uint32* code_point) {
    const int length = utf8_sequence_length(*lead);
    *code_point = length == 0 ? 0 : fold_utf8(lead, length);
}

Progress encode(const Encoder& encoder, std::span<const uchar> source,
                std::span<uchar> destination, EncodeState& state, ErrorMode errors,
                Kernel kernel) {
    const Encoding& tables = *encoder.tables;
    if (encoder.target == LegacyForm::hz)
        return encoder.source == UnicodeForm::utf8
                   ? encode_in<Utf8Source, HzTarget>(tables, source, destination, state, errors,
                                                     nullptr)
                   : encode_in<Ucs4Source, HzTarget>(tables, source, destination, state, errors,
                                                     nullptr);
    if (encoder.source == UnicodeForm::ucs4)
        return encode_in<Ucs4Source, PlainTarget>(tables, source, destination, state, errors,
                                                  nullptr);
    // The kernels read UTF-8 and write plain text; the scalar one has no
    // fast path at all.
    const EncoderKernel& paths = encoder_kernel(kernel);
    if (errors.on_error == OnError::substitute && !errors.counted && paths.substituting != nullptr)
        return substituting_calls::encode_kernel_first(tables, source, destination,
                                                       static_cast<uchar>(errors.substitute),
                                                       paths.substituting, paths.substituting);
    return encode_in<Utf8Source, PlainTarget>(tables, source, destination, state, errors,
                                              paths.substituting != nullptr ? &paths : nullptr);
}

Progress encode_rest_substituting(const Encoding& tables, CallStart start, const Cursor& rest,
                                  uchar sub, EncoderRuns runs) {
    EncodeState unused; // plain text has no state
    Progress progress = encode_steps<Utf8Source, PlainTarget, OnError::substitute>(
        tables, {rest.read, rest.read_end}, {rest.out, rest.out_end}, unused, sub, runs);
    progress.consumed += static_cast<std::size_t>(rest.read - start.source);
    progress.written += static_cast<std::size_t>(rest.out - start.destination);
    return progress;
}

Progress finish_encoding(const Encoder& encoder, std::span<uchar> destination,
                         EncodeState& state) {
    Progress progress;
    if (encoder.target == LegacyForm::hz && state.hz_section_open) {
        if (destination.size() < 2) {
            progress.stop = Stop::destination_full;
            return progress;
        }
        destination[0] = kHzEscape;
        destination[1] = kHzClose;
        progress.written = 2;
    }
    state = {};
    return progress;
}

} // namespace cjk
