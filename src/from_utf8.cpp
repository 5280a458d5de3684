// wrapper_from_utf8: UTF-8 to GB 2312, Big5 or UHC for the claimed
// conversion numbers, everything else handed to the platform library.
#include "from_utf8.h"

#include "cjkcodeshims.h"
#include "encodings.h"
#include "tables.h"

namespace cjk {
namespace {

constexpr status_t kConverted = 0;
constexpr status_t kNothingConverted = -1;

// What the marker bits of a well-formed sequence of each length add up to
// when folded as readUtf8 folds (lead byte's marker shifted into place plus
// 0x80 for every following byte, modulo 2^32).  Subtracting it leaves the
// payload.  For six bytes the lead marker falls off the top of 32 bits.
constexpr uint32 kUtf8Offsets[7] = {
    0, 0, 0x3080, 0xE2080, 0x3C82080, 0xFA082080, 0x82082080,
};

} // namespace

void readUtf8(const uchar* lead, uint32* code_point) {
    const int length = utf8_sequence_length(*lead);
    if (length == 0) {
        *code_point = 0;
        return;
    }
    uint32 value = *lead;
    for (int i = 1; i < length; ++i)
        value = value * 64 + lead[i]; // wraps for the longest forms, as intended
    *code_point = value - kUtf8Offsets[length];
}

status_t utf8_to_dbcs(const std::uint16_t* const* index, const char* src, int32* src_len,
                      char* dst, int32* dst_len, char substitute) {
    int32 src_left = *src_len;
    int32 dst_free = *dst_len;
    const uchar* in = reinterpret_cast<const uchar*>(src);
    char* out = dst;

    while (src_left > 0 && dst_free > 0) {
        const int length = utf8_sequence_length(*in);
        if (length == 0 || src_left < length)
            break; // not a sequence, or not all of it here: left for the caller

        uint32 code_point;
        readUtf8(in, &code_point);

        // The order matters: every form of a value below 0x80 is a plain
        // byte without a lookup, and the room test for a two-byte code comes
        // only after a successful lookup, so a code point that cannot be
        // encoded still gets its substitute in the last byte of room.
        if (code_point <= 0x7F) {
            *out++ = static_cast<char>(code_point);
            dst_free -= 1;
        } else if (code_point > 0xFFFF) {
            *out++ = substitute;
            dst_free -= 1;
        } else if (const std::uint16_t code = reverse_lookup(index, code_point); code == 0) {
            *out++ = substitute;
            dst_free -= 1;
        } else if (dst_free < 2) {
            break; // never half a code
        } else {
            *out++ = static_cast<char>(code >> 8);
            *out++ = static_cast<char>(code & 0xFF);
            dst_free -= 2;
        }
        in += length;
        src_left -= length;
    }

    // Every step that consumes also writes, so either test alone would do.
    if (src_left == *src_len || dst_free == *dst_len)
        return kNothingConverted;
    *src_len -= src_left;
    *dst_len -= dst_free;
    return kConverted;
}

} // namespace cjk

// The state word is never touched for the claimed numbers: this direction
// has no escapes and keeps nothing between calls.
extern "C" CJKCODESHIMS_API int32_t wrapper_from_utf8(uint32_t conversion, const char* src,
                                                      int32_t* src_len, char* dst,
                                                      int32_t* dst_len, int32_t* state,
                                                      char substitute) {
    if (conversion == cjk::kRefusedConversion)
        return cjk::kNothingConverted;
    if (const cjk::Encoding* encoding = cjk::claimed_encoding(conversion))
        return cjk::utf8_to_dbcs(encoding->reverse, src, src_len, dst, dst_len, substitute);
    return convert_from_utf8(conversion, src, src_len, dst, dst_len, state, substitute);
}
