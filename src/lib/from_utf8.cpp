// wrapper_from_utf8: UTF-8 to GB 2312, Big5 or UHC for the claimed
// conversion numbers, everything else handed to the platform library.
#include "from_utf8.h"

#include <algorithm>
#include <cstddef>

#include "kernels/ascii_run.h"
#include "cjkcodeshims.h"
#include "encodings.h"
#include "tables.h"

namespace cjk {
namespace {

constexpr status_t kConverted = 0;
constexpr status_t kNothingConverted = -1;

// The fast path.  It takes, from the read position on, only characters that
// the one-at-a-time steps of utf8_to_dbcs would turn into exactly the same
// bytes, and stops in front of anything else (a byte that begins no
// sequence, or a place so near either end that a sequence might be cut or
// a code might not fit), leaving it to those steps.  It moves `in` and
// `out` past what it took.

// A sequence is at most 6 bytes and a code at most 2.
constexpr std::ptrdiff_t kSequenceMaxInput = 6;
constexpr std::ptrdiff_t kCodeMaxOutput = 2;

// Alternating runs of 7-bit bytes, copied many at a time, and runs of
// longer sequences whose room test is made once for the whole run.
//
// The loops work on local copies of the positions: written through the
// references, every byte stored through `out` (which may alias anything)
// would force them back to memory.
void take_runs(const std::uint16_t* const* index, const uchar*& in_pos, const uchar* in_end,
               uchar*& out_pos, uchar* out_end, uchar sub) {
    const uchar* in = in_pos;
    uchar* out = out_pos;
    for (;;) {
        const uchar* const run_start = in;
        const std::size_t copied = copy_ascii_run(
            in, out, static_cast<std::size_t>(std::min(in_end - in, out_end - out)), false);
        in += copied;
        out += copied;
        for (std::ptrdiff_t sure = std::min((in_end - in) / kSequenceMaxInput,
                                            (out_end - out) / kCodeMaxOutput);
             sure > 0; --sure) {
            const uchar lead = *in;
            uint32 code_point;
            if ((lead & 0xF0) == 0xE0) [[likely]] {
                // Three bytes, as all of CJK: fold_utf8 written out.
                code_point = (uint32{lead} << 12) + (uint32{in[1]} << 6) + in[2] - kUtf8Offsets[3];
                in += 3;
            } else if (lead < 0x80) {
                // A lone 7-bit byte between characters, such as a space
                // between words, stays in this loop; a longer run goes to
                // copy_ascii_run.
                if (in[1] < 0x80)
                    break;
                *out++ = lead;
                ++in;
                continue;
            } else if ((lead & 0xE0) == 0xC0) {
                code_point = (uint32{lead} << 6) + in[1] - kUtf8Offsets[2];
                in += 2;
            } else {
                break; // four to six bytes, or none at all: left to the steps
            }
            // As in utf8_to_dbcs: forms of values below 0x80 are plain
            // bytes, and nothing above U+FFFF encodes.  Both are rare, so
            // one test sends them aside.
            if (code_point - 0x80 > 0xFFFF - 0x80) [[unlikely]] {
                *out++ = code_point <= 0x7F ? static_cast<uchar>(code_point) : sub;
            } else if (const std::uint16_t code = reverse_lookup(index, code_point);
                       code != 0) [[likely]] {
                out[0] = static_cast<uchar>(code >> 8);
                out[1] = static_cast<uchar>(code & 0xFF);
                out += 2;
            } else {
                *out++ = sub;
            }
        }
        if (in == run_start)
            break;
    }
    in_pos = in;
    out_pos = out;
}

} // namespace

void readUtf8(const uchar* lead, uint32* code_point) {
    const int length = utf8_sequence_length(*lead);
    if (length == 0) {
        *code_point = 0;
        return;
    }
    *code_point = fold_utf8(lead, length);
}

status_t utf8_to_dbcs(const std::uint16_t* const* index, const char* src, int32* src_len,
                      char* dst, int32* dst_len, char substitute) {
    int32 src_left = *src_len;
    int32 dst_free = *dst_len;
    const uchar* in = reinterpret_cast<const uchar*>(src);
    uchar* out = reinterpret_cast<uchar*>(dst);
    const auto sub = static_cast<uchar>(substitute);

    while (src_left > 0 && dst_free > 0) {
        const uchar* const taken_from = in;
        const uchar* const written_from = out;
        take_runs(index, in, in + src_left, out, out + dst_free, sub);
        src_left -= static_cast<int32>(in - taken_from);
        dst_free -= static_cast<int32>(out - written_from);
        if (src_left == 0 || dst_free == 0)
            break;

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
        return cjk::utf8_to_dbcs(encoding->reverse, src, src_len, dst, dst_len, substitute);
    return convert_from_utf8(conversion, src, src_len, dst, dst_len, state, substitute);
}
