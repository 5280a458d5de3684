// The UTF-8 form of a code point, written in one place for the decoder's
// core, its fast paths and writeUtf8: its length, and the writer.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "textencoding.h"

namespace cjk {

// Bytes of the UTF-8 form of a code point (RFC 2279, up to six bytes); 0 for
// values of 0x80000000 and above, which have no form.
inline constexpr int utf8_length(std::uint32_t code_point) {
    if (code_point <= 0x7F)
        return 1;
    if (code_point <= 0x7FF)
        return 2;
    if (code_point <= 0xFFFF)
        return 3;
    if (code_point <= 0x1FFFFF)
        return 4;
    if (code_point <= 0x3FFFFFF)
        return 5;
    if (code_point <= 0x7FFFFFFF)
        return 6;
    return 0;
}

// The three-byte form of a code point from U+0800 to U+FFFF, every
// character of the CJK tables but a few symbols; its first two bytes go out
// as one 16-bit store.
inline uchar* put_utf8_three(std::uint32_t cp, uchar* out) {
    if constexpr (std::endian::native == std::endian::little) {
        const auto head = static_cast<std::uint16_t>(0x80E0 | cp >> 12 | (cp << 2 & 0x3F00));
        std::memcpy(out, &head, 2);
    } else {
        out[0] = static_cast<uchar>(0xE0 | cp >> 12);
        out[1] = static_cast<uchar>(0x80 | (cp >> 6 & 0x3F));
    }
    out[2] = static_cast<uchar>(0x80 | (cp & 0x3F));
    return out + 3;
}

// Writes the utf8_length(code_point) bytes of the form at `out` and returns
// the position after them.  The caller has made sure of the room.  Three-
// byte forms are tested for first; the general loop serves the forms longer
// than three bytes, which no table holds.
inline uchar* put_utf8(std::uint32_t code_point, uchar* out) {
    const std::uint32_t cp = code_point;
    if (cp - 0x800 <= 0xFFFF - 0x800) [[likely]]
        return put_utf8_three(cp, out);
    if (cp <= 0x7F) {
        out[0] = static_cast<uchar>(cp);
        return out + 1;
    }
    if (cp <= 0x7FF) {
        out[0] = static_cast<uchar>(0xC0 | cp >> 6);
        out[1] = static_cast<uchar>(0x80 | (cp & 0x3F));
        return out + 2;
    }
    const int length = utf8_length(cp);
    if (length == 0)
        return out;
    // The first byte carries as many high 1 bits as the form has bytes, then
    // the top bits of the value; every later byte 10xxxxxx, lowest 6 bits last.
    std::uint32_t rest = cp;
    for (int i = length - 1; i > 0; --i) {
        out[i] = static_cast<uchar>(0x80 | (rest & 0x3F));
        rest >>= 6;
    }
    out[0] = static_cast<uchar>(((0xFF00u >> length) & 0xFF) | rest);
    return out + length;
}

// A decoded pair: its code point, or the substitute for 0 (unmapped).  A
// table entry is at most U+FFFF, so one comparison finds the usual case.
inline uchar* put_pair(std::uint16_t code_point, uchar* out, uchar sub) {
    if (code_point >= 0x800) [[likely]]
        return put_utf8_three(code_point, out);
    if (code_point == 0) {
        *out = sub;
        return out + 1;
    }
    return put_utf8(code_point, out);
}

// The three-byte forms of U+0800-U+FFFF in a table, 4 bytes a code point
// with the form's three first and all 0 below U+0800 (shorter forms), so
// that the decoder's fast paths write a pair's form from one load instead
// of the shifts of put_utf8_three.  Built at compile time (utf8_forms.cpp)
// from the same definition as the writers.
struct alignas(64) Utf8ThreeForms {
    uchar form[0x10000][4];
};

constexpr Utf8ThreeForms make_utf8_three_forms() {
    Utf8ThreeForms table{};
    for (std::uint32_t cp = 0x800; cp <= 0xFFFF; ++cp) {
        table.form[cp][0] = static_cast<uchar>(0xE0 | cp >> 12);
        table.form[cp][1] = static_cast<uchar>(0x80 | (cp >> 6 & 0x3F));
        table.form[cp][2] = static_cast<uchar>(0x80 | (cp & 0x3F));
    }
    return table;
}

extern const Utf8ThreeForms kUtf8ThreeForms;

// put_pair with the three-byte forms from the table, for the fast paths.
// (The core's steps keep put_pair, so that the kernel tests, which hold
// every kernel to the steps, check the table's forms too.)
inline uchar* put_pair_from_table(std::uint16_t code_point, uchar* out, uchar sub) {
    const uchar* const form = kUtf8ThreeForms.form[code_point];
    if (form[0] != 0) [[likely]] {
        std::memcpy(out, form, 2);
        out[2] = form[2];
        return out + 3;
    }
    return put_pair(code_point, out, sub);
}

// Whether `lead` begins a form of `length` bytes (2 to 6): its top
// `length` bits set and the next one clear.
constexpr bool begins_utf8_form(uchar lead, int length) {
    const unsigned marker_mask = 0xFF00u >> (length + 1) & 0xFF; // the length + 1 top bits
    const unsigned marker = marker_mask << 1 & 0xFF;             // their first `length` set
    return (lead & marker_mask) == marker;
}

// The sequence length that a lead byte announces (forms of up to six bytes),
// or 0 when it begins none (a following byte 0x80-0xBF, or 0xFE/0xFF): the
// number of its leading one bits, which begins_utf8_form tests one length
// at a time.  The encoder, its fast paths and readUtf8 all classify through
// these two, so they can never disagree on where a sequence ends.
constexpr int utf8_sequence_length(uchar lead) {
    const int ones = std::countl_one(lead);
    if (ones == 0)
        return 1;
    return ones >= 2 && ones <= 6 ? ones : 0; // not 0x80-0xBF, 0xFE, 0xFF
}

// What the marker bits of a well-formed sequence of each length add up to
// when folded as below (lead byte's marker shifted into place plus 0x80 for
// every following byte, modulo 2^32).  Subtracting it leaves the payload.
// For six bytes the lead marker falls off the top of 32 bits.
inline constexpr uint32 kUtf8Offsets[7] = {
    0, 0, 0x3080, 0xE2080, 0x3C82080, 0xFA082080, 0x82082080,
};

// The fold of the `length` bytes at `lead` (1 to 6, as classified by
// utf8_sequence_length): each following byte shifted in 6 bits at a time,
// unexamined, so overlong and malformed forms give whatever they fold to.
// With a constant length it compiles to straight-line code.
inline uint32 fold_utf8(const uchar* lead, int length) {
    uint32 value = *lead;
    for (int i = 1; i < length; ++i)
        value = value * 64 + lead[i]; // wraps for the longest forms, as intended
    return value - kUtf8Offsets[length];
}

} // namespace cjk
