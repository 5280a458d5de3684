// ISO-8859-1 (conversion number 0) in both directions, with the counts and
// result contract of the platform's conversion calls: counts rewritten to
// bytes consumed and written on 0; -1 with counts untouched when nothing was
// converted; characters are never split.

#include "textencoding.h"

#include <cstdint>

namespace {

status_t finish(int32* src_len, int32 consumed, int32* dst_len, int32 written) {
    if (consumed == 0 || written == 0)
        return -1;
    *src_len = consumed;
    *dst_len = written;
    return 0;
}

status_t latin1_to_utf8(const uchar* src, int32* src_len, uchar* dst, int32* dst_len) {
    const int32 src_size = *src_len, dst_size = *dst_len;
    int32 in = 0, out = 0;
    while (in < src_size && out < dst_size) {
        const uchar byte = src[in];
        if (byte < 0x80) {
            dst[out++] = byte;
        } else {
            if (dst_size - out < 2)
                break;
            dst[out++] = static_cast<uchar>(0xC0 | (byte >> 6));
            dst[out++] = static_cast<uchar>(0x80 | (byte & 0x3F));
        }
        ++in;
    }
    return finish(src_len, in, dst_len, out);
}

// Length of the UTF-8 sequence that `lead` begins, 0 when it begins none.
int sequence_length(uchar lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xC0) return 0;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    return 0;
}

status_t utf8_to_latin1(const uchar* src, int32* src_len, uchar* dst, int32* dst_len,
                        uchar substitute) {
    const int32 src_size = *src_len, dst_size = *dst_len;
    int32 in = 0, out = 0;
    while (in < src_size && out < dst_size) {
        const int length = sequence_length(src[in]);
        if (length == 0 || src_size - in < length)
            break; // a byte that begins nothing, or a sequence cut short
        std::uint32_t code_point = src[in] & (0x7F >> length);
        for (int i = 1; i < length; ++i)
            code_point = (code_point << 6) | (src[in + i] & 0x3F);
        dst[out++] = code_point <= 0xFF ? static_cast<uchar>(code_point) : substitute;
        in += length;
    }
    return finish(src_len, in, dst_len, out);
}

} // namespace

extern "C" status_t convert_to_utf8(uint32 conversion, const char* src, int32* src_len,
                                    char* dst, int32* dst_len, int32* /*state*/,
                                    char /*substitute*/) {
    if (conversion != B_ISO1_CONVERSION || *src_len <= 0 || *dst_len <= 0)
        return -1;
    return latin1_to_utf8(reinterpret_cast<const uchar*>(src), src_len,
                          reinterpret_cast<uchar*>(dst), dst_len);
}

extern "C" status_t convert_from_utf8(uint32 conversion, const char* src, int32* src_len,
                                      char* dst, int32* dst_len, int32* /*state*/,
                                      char substitute) {
    if (conversion != B_ISO1_CONVERSION || *src_len <= 0 || *dst_len <= 0)
        return -1;
    return utf8_to_latin1(reinterpret_cast<const uchar*>(src), src_len,
                          reinterpret_cast<uchar*>(dst), dst_len, static_cast<uchar>(substitute));
}
