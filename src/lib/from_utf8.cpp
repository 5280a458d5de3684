// wrapper_from_utf8: UTF-8 to GB 2312, Big5 or UHC for the claimed
// conversion numbers, everything else handed to the platform library.
#include "from_utf8.h"

#include "cjkcodeshims.h"
#include "encodings.h"

namespace cjk {
namespace {

constexpr status_t kConverted = 0;
constexpr status_t kNothingConverted = -1;

} // namespace

void readUtf8(const uchar* lead, uint32* code_point) {
    const int length = utf8_sequence_length(*lead);
    *code_point = length == 0 ? 0 : fold_utf8(lead, length);
}

status_t utf8_to_dbcs(const Encoding& encoding, const char* src, int32* src_len, char* dst,
                      int32* dst_len, char substitute, Kernel kernel) {
    int32 src_left = *src_len;
    int32 dst_free = *dst_len;
    const uchar* in = reinterpret_cast<const uchar*>(src);
    uchar* out = reinterpret_cast<uchar*>(dst);
    const auto sub = static_cast<uchar>(substitute);
    const ReverseSlot* const index = encoding.reverse;
    const auto fast_runs = encoder_kernel(kernel).runs; // null: the steps alone

    while (src_left > 0 && dst_free > 0) {
        // The kernel's fast path goes first.  It takes only what the steps
        // below would take the same way, so after it the steps go on
        // exactly where it stopped.
        if (fast_runs != nullptr) {
            Cursor cursor{in, in + src_left, out, out + dst_free};
            fast_runs(encoding.dense_reverse, cursor, sub);
            src_left -= static_cast<int32>(cursor.read - in);
            dst_free -= static_cast<int32>(cursor.out - out);
            in = cursor.read;
            out = cursor.out;
            if (src_left == 0 || dst_free == 0)
                break;
        }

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
            *out++ = static_cast<uchar>(code_point);
            dst_free -= 1;
        } else if (code_point > 0xFFFF) {
            *out++ = sub;
            dst_free -= 1;
        } else if (const std::uint16_t code = reverse_lookup(index, code_point); code == 0) {
            *out++ = sub;
            dst_free -= 1;
        } else if (dst_free < 2) {
            break; // never half a code
        } else {
            *out++ = static_cast<uchar>(code >> 8);
            *out++ = static_cast<uchar>(code & 0xFF);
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
        return cjk::utf8_to_dbcs(*encoding, src, src_len, dst, dst_len, substitute,
                                 cjk::chosen_kernel());
    return convert_from_utf8(conversion, src, src_len, dst, dst_len, state, substitute);
}
