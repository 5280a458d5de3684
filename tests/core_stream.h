// A careful caller of the conversion core, shared by the core's tests and
// fuzzers.  It streams a text through one direction: the source made
// available in two pieces (up to `split`, then the rest), a fresh
// destination of `room` bytes for each call, and at a sequence that cannot
// be converted either the end of the text (stopping) or its own substitute
// and a call right after the sequence (going on), as cjkconv and iconv(3)
// callers do.  Every call is checked against the core's promises.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert.h"
#include "differential_stream.h"

namespace core_stream {

inline constexpr unsigned char kFill = 0xA5;
inline constexpr std::size_t kCanaryBytes = 16;
// How far past what a call reports written its destination is checked to
// be untouched (the widest store a kernel makes), besides the canary after
// the room.
inline constexpr std::size_t kCheckedPastOutput = 64;

struct Outcome {
    std::string output;
    // source_used_up when the whole text went through; otherwise the first
    // sequence that stopped it (incomplete: cut by the end of the text).
    cjk::Stop stop = cjk::Stop::source_used_up;
    std::size_t offset = 0;
    int length = 0;
    char32_t code_point = 0;
    std::size_t substitutions = 0; // by the caller, and those the core counted
    std::string fault; // a broken promise of the core, or empty
};

inline std::span<const uchar> bytes(std::string_view text) {
    return {reinterpret_cast<const uchar*>(text.data()), text.size()};
}

inline const char* name(cjk::Stop stop) {
    switch (stop) {
    case cjk::Stop::source_used_up:
        return "source used up";
    case cjk::Stop::destination_full:
        return "destination full";
    case cjk::Stop::incomplete:
        return "incomplete";
    case cjk::Stop::bad_sequence:
        return "bad sequence";
    case cjk::Stop::no_code:
        return "no code";
    }
    return "?";
}

// `convert(source, destination)` is one call of the core with the state
// it keeps itself.  `substitute` null: the first sequence that cannot be
// converted ends the text; else it is written in its place and the text
// goes on.
template <typename Convert>
Outcome stream(std::string_view text, std::size_t split, std::size_t room, const Convert& convert,
               const std::string* substitute = nullptr) {
    Outcome o;
    std::size_t pos = 0;
    std::size_t available = std::min(split, text.size());
    // One destination for every call, filled once and refilled where a
    // call wrote: a large room costs nothing per call.
    std::vector<unsigned char> dst(room + kCanaryBytes, kFill);
    for (int idle = 0;;) {
        const std::span<const uchar> src(reinterpret_cast<const uchar*>(text.data()) + pos,
                                         available - pos);
        const cjk::Progress p = convert(src, std::span<uchar>(dst.data(), room));
        const auto fault = [&](const std::string& what) {
            o.fault = what + " (call at " + std::to_string(pos) + " with " +
                      std::to_string(src.size()) + " bytes, room " + std::to_string(room) + ")";
            return o;
        };
        if (p.consumed > src.size() || p.written > room)
            return fault("counts beyond the buffers");
        for (std::size_t i = p.written; i < std::min(dst.size(), p.written + kCheckedPastOutput); ++i)
            if (dst[i] != kFill)
                return fault("wrote past what it reported");
        for (std::size_t i = room; i < dst.size(); ++i)
            if (dst[i] != kFill)
                return fault("wrote past the room");
        o.output.append(reinterpret_cast<const char*>(dst.data()), p.written);
        std::fill(dst.begin(), dst.begin() + static_cast<std::ptrdiff_t>(p.written), kFill);
        o.substitutions += p.substituted;
        pos += p.consumed;
        const bool at_a_sequence = p.stop == cjk::Stop::incomplete ||
                                   p.stop == cjk::Stop::bad_sequence ||
                                   p.stop == cjk::Stop::no_code;
        if (at_a_sequence && (p.length == 0 || pos + p.length > available))
            return fault("a sequence beyond the source");
        if (p.stop == cjk::Stop::incomplete && pos + p.length != available)
            return fault("incomplete before the end of the source");
        if (p.stop == cjk::Stop::source_used_up && pos != available)
            return fault("source used up with bytes left");
        switch (p.stop) {
        case cjk::Stop::source_used_up:
            if (available == text.size())
                return o;
            available = text.size();
            break;
        case cjk::Stop::destination_full:
            // Every character fits in the rooms the tests give.
            if (p.consumed == 0 && p.written == 0 && ++idle > 1)
                return fault("destination full with nothing converted");
            break;
        case cjk::Stop::incomplete:
            if (available < text.size()) {
                available = text.size();
                break;
            }
            [[fallthrough]];
        case cjk::Stop::bad_sequence:
        case cjk::Stop::no_code:
            if (substitute == nullptr || p.stop == cjk::Stop::incomplete) {
                o.stop = p.stop;
                o.offset = pos;
                o.length = p.length;
                o.code_point = p.code_point;
                return o;
            }
            if constexpr (requires { convert.write_substitute(o.output, *substitute); })
                convert.write_substitute(o.output, *substitute);
            else
                o.output += *substitute;
            ++o.substitutions;
            pos += p.length;
            break;
        }
        if (p.consumed != 0 || p.written != 0)
            idle = 0;
    }
}

// One call of the core's stopping mode as the kernel tests compare it
// (differential_stream.h): the bytes after a bad sequence are where the
// next call begins, as for a caller that goes on past it.
inline differential::Call stopping_call(const cjk::Progress& p, std::int32_t state,
                                        std::string dst) {
    const bool goes_on = p.stop == cjk::Stop::bad_sequence || p.stop == cjk::Stop::no_code;
    const auto consumed = static_cast<std::int32_t>(p.consumed + (goes_on ? p.length : 0));
    const auto written = static_cast<std::int32_t>(p.written);
    return {consumed == 0 && written == 0 ? -1 : 0, consumed, written, state, std::move(dst),
            static_cast<std::int32_t>(p.stop) << 8 | p.length};
}

// The core's decoder as `stream` calls it, with its own state.
struct Decoding {
    cjk::Decoder decoder;
    cjk::ErrorMode errors;
    cjk::Kernel kernel;
    mutable cjk::DecodeState state{};

    cjk::Progress operator()(std::span<const uchar> src, std::span<uchar> dst) const {
        return cjk::decode(decoder, src, dst, state, errors, kernel);
    }
};

// The core's encoder as `stream` calls it, with its own state; the text's
// end (finish_encoding) is the caller's.
struct Encoding {
    cjk::Encoder encoder;
    cjk::ErrorMode errors;
    cjk::Kernel kernel;
    mutable cjk::EncodeState state{};

    cjk::Progress operator()(std::span<const uchar> src, std::span<uchar> dst) const {
        return cjk::encode(encoder, src, dst, state, errors, kernel);
    }
    // A substitute (UTF-8) goes through the encoder too, so that in HZ it
    // closes an open section as any 7-bit character does.
    void write_substitute(std::string& output, const std::string& substitute) const {
        std::string out(2 * substitute.size() + 4, '\0');
        const cjk::Encoder utf8_in{encoder.tables, cjk::UnicodeForm::utf8, encoder.target};
        const cjk::Progress p = cjk::encode(
            utf8_in, {reinterpret_cast<const uchar*>(substitute.data()), substitute.size()},
            {reinterpret_cast<uchar*>(out.data()), out.size()}, state, cjk::kStopAtErrors, kernel);
        output.append(out.data(), p.written);
    }
};

} // namespace core_stream
