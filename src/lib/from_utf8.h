// The conversion out of UTF-8: the double-byte encoder and the UTF-8 reader
// under it.  Internal to the library; wrapper_from_utf8 is the entry point.
#pragma once

#include <cstdint>

#include "textencoding.h"

namespace cjk {

// Bytes in the UTF-8 sequence that `lead` begins, or 0 when it begins none
// (a following byte 0x80-0xBF, or 0xFE/0xFF).  Forms of up to six bytes are
// accepted.  The encoder and readUtf8 both classify through this one
// function, so they can never disagree on where a sequence ends.
constexpr int utf8_sequence_length(uchar lead) {
    if ((lead & 0x80) == 0x00)
        return 1;
    if ((lead & 0xC0) == 0x80)
        return 0;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    if ((lead & 0xFC) == 0xF8)
        return 5;
    if ((lead & 0xFE) == 0xFC)
        return 6;
    return 0;
}

// Folds the sequence at `lead` into *code_point.  Reads exactly
// utf8_sequence_length(*lead) bytes (only the lead byte when that is 0, and
// stores 0) and checks no bound: the caller has made sure the whole sequence
// is there.  Following bytes are not examined, so overlong and malformed
// forms give whatever value they fold to; callers look that value up and
// never trust it.
void readUtf8(const uchar* lead, uint32* code_point);

// What the marker bits of a well-formed sequence of each length add up to
// when folded as below (lead byte's marker shifted into place plus 0x80 for
// every following byte, modulo 2^32).  Subtracting it leaves the payload.
// For six bytes the lead marker falls off the top of 32 bits.
inline constexpr uint32 kUtf8Offsets[7] = {
    0, 0, 0x3080, 0xE2080, 0x3C82080, 0xFA082080, 0x82082080,
};

// readUtf8's fold of the `length` bytes at `lead` (1 to 6, as classified by
// utf8_sequence_length), here for the encoder's loops to inline.
inline uint32 fold_utf8(const uchar* lead, int length) {
    uint32 value = *lead;
    for (int i = 1; i < length; ++i)
        value = value * 64 + lead[i]; // wraps for the longest forms, as intended
    return value - kUtf8Offsets[length];
}

// Encodes UTF-8 as double-byte text through a reverse index: values below
// 0x80 as single bytes, mapped code points as their two-byte code (lead
// byte first), everything else as `substitute`.  Stops at the end of either
// buffer, before a sequence the source does not hold whole, before a byte
// that begins no sequence and before a two-byte code with one byte of room.
// Returns 0 with *src_len / *dst_len rewritten to the bytes consumed and
// written, or -1 with both untouched when nothing was converted.
status_t utf8_to_dbcs(const std::uint16_t* const* index, const char* src, int32* src_len,
                      char* dst, int32* dst_len, char substitute);

} // namespace cjk
