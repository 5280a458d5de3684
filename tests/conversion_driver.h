// A careful caller of the two exported conversion functions, shared by the
// reliability tests and the fuzzers.  Every call it makes is checked against
// the calling contract of include/cjkcodeshims.h; a streamed conversion can
// then be compared with the same text converted in one call.
//
// Only the exported API is used, so these checks hold for whatever sits
// behind it.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "cjkcodeshims.h"

namespace driver {

enum class Direction { ToUtf8, FromUtf8 };

// Conversion numbers that the library converts itself (18 is refused).
inline constexpr std::uint32_t kConvertedNumbers[] = {4, 6, 16, 17, 20};
inline constexpr std::uint32_t kRefusedNumber = 18;

// Untouched destination bytes are recognised by this fill, and a call may
// not write into the kCanaryBytes that follow the room it was given.
inline constexpr unsigned char kFill = 0xA5;
inline constexpr std::int32_t kCanaryBytes = 64;

// The most a single character needs: the decoder writes up to 3 bytes of
// UTF-8, the encoder a 2-byte code.  A caller that got -1 with less room
// than this retries with this much.
inline constexpr std::int32_t max_char_bytes(Direction d) { return d == Direction::ToUtf8 ? 3 : 2; }

inline std::int32_t call(Direction d, std::uint32_t conversion, const char* src, std::int32_t* src_len,
                         char* dst, std::int32_t* dst_len, std::int32_t* state, char substitute) {
    return d == Direction::ToUtf8
               ? wrapper_to_utf8(conversion, src, src_len, dst, dst_len, state, substitute)
               : wrapper_from_utf8(conversion, src, src_len, dst, dst_len, state, substitute);
}

inline const char* name(Direction d) { return d == Direction::ToUtf8 ? "to_utf8" : "from_utf8"; }

// Whether `text` is UTF-8 made only of 1-byte forms and the shortest 2- and
// 3-byte forms, which is all the decoder's tables can produce.
inline bool is_short_form_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        auto cont = [&](std::size_t k) {
            return i + k < text.size() && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        };
        if (b < 0x80) {
            i += 1;
        } else if (b >= 0xC2 && b <= 0xDF && cont(1)) {
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF && cont(1) && cont(2)) {
            if (b == 0xE0 && static_cast<unsigned char>(text[i + 1]) < 0xA0)
                return false; // overlong
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

// What a caller learns from one conversion or one stream of them.
struct Outcome {
    std::string output;
    std::int64_t consumed = 0;
    std::int32_t state = 0;
    std::string violation; // empty while every call kept the contract
    std::int64_t calls = 0;
};

// Makes one call over `avail` source bytes with `room` bytes of room and
// checks everything the contract promises about it.  The source is copied
// into an allocation of exactly `avail` bytes and the destination is exactly
// `room` plus the canary, so under AddressSanitizer any byte read or written
// outside them is reported as well.  Returns the result; appends what was
// written to out.output and records the first broken promise.
class Caller {
public:
    Caller(Direction d, std::uint32_t conversion, char substitute)
        : dir_(d), conversion_(conversion), substitute_(substitute) {}

    std::int32_t checked_call(const char* src, std::int32_t avail, std::int32_t room, Outcome& out,
                              std::int32_t* consumed_out = nullptr) {
        std::unique_ptr<char[]> source(new char[avail > 0 ? avail : 0]);
        if (avail > 0)
            std::memcpy(source.get(), src, avail);
        const std::int32_t usable = room > 0 ? room : 0;
        std::unique_ptr<char[]> dest(new char[usable + kCanaryBytes]);
        std::memset(dest.get(), kFill, usable + kCanaryBytes);

        std::int32_t src_len = avail, dst_len = room, state = out.state;
        const std::int32_t state_before = out.state;
        const std::int32_t result =
            call(dir_, conversion_, source.get(), &src_len, dest.get(), &dst_len, &state, substitute_);
        ++out.calls;

        auto fail = [&](const char* what) {
            if (out.violation.empty())
                out.violation = std::string(name(dir_)) + " number " + std::to_string(conversion_) +
                                ", " + std::to_string(avail) + " source bytes, room " +
                                std::to_string(room) + ", state " + std::to_string(state_before) +
                                ": " + what;
        };

        std::int32_t written = 0;
        if (result == -1) {
            if (src_len != avail || dst_len != room)
                fail("result -1 but the counts were changed");
        } else if (result == 0) {
            if (avail <= 0 || room <= 0)
                fail("result 0 with nothing to convert or no room");
            if (src_len < 1 || src_len > avail)
                fail("bytes consumed out of range");
            if (dst_len < 1 || dst_len > room)
                fail("bytes written out of range");
            written = dst_len >= 0 && dst_len <= usable ? dst_len : 0;
        } else {
            fail("result neither 0 nor -1");
        }
        for (std::int32_t i = written; i < usable + kCanaryBytes; ++i)
            if (static_cast<unsigned char>(dest[i]) != kFill) {
                fail(i < usable ? "destination touched beyond the bytes written"
                                : "canary after the destination overwritten");
                break;
            }

        if (dir_ == Direction::ToUtf8) {
            if (state != 0 && state != 3)
                fail("decoder stored a state other than 0 or 3");
            if (static_cast<unsigned char>(substitute_) < 0x80 &&
                !is_short_form_utf8(std::string_view(dest.get(), written)))
                fail("decoder wrote something that is not whole short-form UTF-8");
        } else if (state != state_before) {
            fail("encoder changed the state word");
        }

        out.state = state;
        if (result == 0) {
            out.output.append(dest.get(), written);
            out.consumed += src_len;
        }
        if (consumed_out)
            *consumed_out = result == 0 ? src_len : 0;
        return result;
    }

    // Calls with no source and with no room, as a caller may between two
    // chunks: both must return -1 and leave the state as it was.
    void empty_calls(const char* src, std::int32_t avail, Outcome& out) {
        const std::int32_t state = out.state;
        if (checked_call(src, 0, 16, out) != -1 || checked_call(src, avail, 0, out) != -1)
            if (out.violation.empty())
                out.violation = "a call with an empty source or no room did not return -1";
        if (dir_ == Direction::ToUtf8 && out.state != state && out.violation.empty())
            out.violation = "an empty call changed a stored state word";
    }

    // Converts text[pos, end) with `room` per call until a call makes no
    // progress, as a streaming caller does: after -1 with too little room
    // for one character it retries once with enough.  Returns the new pos.
    std::int64_t drain(std::string_view text, std::int64_t pos, std::int64_t end, std::int32_t room,
                       Outcome& out, bool empty_between) {
        while (out.violation.empty()) {
            const auto avail = static_cast<std::int32_t>(end - pos);
            std::int32_t consumed = 0;
            std::int32_t result = checked_call(text.data() + pos, avail, room, out, &consumed);
            if (result == -1 && room < max_char_bytes(dir_))
                result = checked_call(text.data() + pos, avail, max_char_bytes(dir_), out, &consumed);
            if (result == -1)
                break;
            pos += consumed;
            if (empty_between)
                empty_calls(text.data() + pos, static_cast<std::int32_t>(end - pos), out);
        }
        return pos;
    }

    // The whole text in one call with room for any output.
    Outcome one_call(std::string_view text, std::int32_t state) {
        Outcome out;
        out.state = state;
        checked_call(text.data(), static_cast<std::int32_t>(text.size()),
                     static_cast<std::int32_t>(2 * text.size() + 8), out);
        return out;
    }

private:
    Direction dir_;
    std::uint32_t conversion_;
    char substitute_;
};

// Whether `bytes` are only HZ escapes that write nothing ("~{", "~}", '~'
// before a line end).  A stream whose last call meets only these gets -1,
// so it cannot count them as consumed, while one call that also writes
// something counts them; the state word still follows them.
inline bool only_silent_escapes(std::string_view bytes) {
    if (bytes.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const char next = bytes[i + 1];
        if (bytes[i] != '~' || (next != '{' && next != '}' && next != '\n' && next != '\r'))
            return false;
    }
    return true;
}

// The first difference between a streamed outcome and the one-call outcome
// over the same text, or an empty string.
inline std::string compare(Direction d, std::string_view text, const Outcome& streamed,
                           const Outcome& whole) {
    if (!streamed.violation.empty())
        return streamed.violation;
    if (!whole.violation.empty())
        return whole.violation;
    if (streamed.output != whole.output)
        return "streamed output differs from the one-call output";
    const bool silent_tail =
        d == Direction::ToUtf8 && streamed.consumed < whole.consumed &&
        only_silent_escapes(text.substr(streamed.consumed, whole.consumed - streamed.consumed));
    if (streamed.consumed != whole.consumed && !silent_tail)
        return "streamed bytes consumed differ: " + std::to_string(streamed.consumed) + " against " +
               std::to_string(whole.consumed);
    if (streamed.state != whole.state)
        return "streamed final state " + std::to_string(streamed.state) + " against " +
               std::to_string(whole.state);
    return {};
}

} // namespace driver
