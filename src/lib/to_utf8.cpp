// Conversion into UTF-8: the exported wrapper, the streaming double-byte
// decoder (with the HZ escapes) and the UTF-8 writer.
#include "to_utf8.h"

#include <cassert>
#include <cstdio>

#include "cjkcodeshims.h"
#include "encodings.h"
#include "hz.h"
#include "utf8.h"

namespace cjk {
namespace {

constexpr uchar kHighBit = 0x80;
// A '~' inside a GB section that opens no escape is the first byte of a
// pair, read with the high bit set like every byte there.
constexpr uchar kTildeAsLead = kHzEscape | kHighBit;

constexpr bool is_line_end(uchar b) { return b == '\n' || b == '\r'; }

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

// The kernel's fast path of a resting state.
void take_fast_run(const DecoderKernel& fast, const ForwardRow* table, Cursor& cursor,
                   int32 state, uchar sub, bool hz_escapes) {
    if (state == STATE_NORMAL)
        (hz_escapes ? fast.plain_hz : fast.plain)(table, cursor, sub);
    else
        fast.section(table, cursor, sub);
}

} // namespace

void writeUtf8(std::uint32_t code_point, uchar* dst) { put_utf8(code_point, dst); }

status_t dbcs_to_utf8(const ForwardRow* table, const uchar* src, int32* src_len, uchar* dst,
                      int32* dst_len, int32* state, char substitute, bool hz_escapes,
                      Kernel kernel) {
    int32 state_now = *state;
    int32 src_left = *src_len; // drops only when a character or escape is complete
    int32 dst_free = *dst_len;
    int32 unread = src_left;   // bytes not yet taken at the read position
    const uchar* read = src;
    uchar* out = dst;
    bool stop = false;         // the destination has no room for the next character
    uchar lead = 0;
    int32 remembered = STATE_NORMAL; // where a '~' was read
    const uchar sub = static_cast<uchar>(substitute);

    // The fast paths of the resting states, or none (the scalar kernel).
    const DecoderKernel& fast = decoder_kernel(kernel);
    const bool has_fast_paths = fast.plain != nullptr;

    // Only the two resting states can be resumed: the half-read sequence the
    // others stand for belonged to an earlier call and is gone.
    if (state_now != STATE_NORMAL && state_now != STATE_ALT_NORMAL) {
        std::fprintf(stderr, "libcjkcodeshims: dbcs_to_utf8(): state=0x%x\n",
                     static_cast<unsigned>(state_now));
        state_now = STATE_NORMAL;
    }

    // Writes the code point of a completed pair when it fits, else stops
    // with the pair unconsumed; an unmapped pair becomes one substitute byte.
    auto finish_pair = [&](std::uint16_t code_point) {
        const int length = code_point == 0 ? 1 : utf8_length(code_point);
        if (dst_free < length) {
            stop = true;
            return;
        }
        out = put_pair(code_point, out, sub);
        dst_free -= length;
        src_left -= 2;
    };

    while (unread > 0 && dst_free > 0 && !stop) {
        if (state_now == STATE_NORMAL || state_now == STATE_ALT_NORMAL) {
            // In a resting state the kernel's fast path goes first.  It
            // takes only what the steps below would take the same way, so
            // after it the steps go on exactly where it stopped.
            if (has_fast_paths) {
                Cursor cursor{read, read + unread, out, out + dst_free};
                take_fast_run(fast, table, cursor, state_now, sub, hz_escapes);
                const auto taken = static_cast<int32>(cursor.read - read);
                unread -= taken;
                src_left -= taken;
                dst_free -= static_cast<int32>(cursor.out - out);
                read = cursor.read;
                out = cursor.out;
                if (unread == 0 || dst_free == 0)
                    break;
            }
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
            } else {
                // 7-bit bytes pass; 0x80 and 0xFF begin nothing.
                *out++ = b < kHighBit ? b : sub;
                --dst_free;
                --src_left;
            }
            break;

        case STATE_LEAD:
            // The second byte always goes with the lead byte, trail byte or not.
            finish_pair(forward_lookup(table, lead, b));
            state_now = STATE_NORMAL;
            break;

        case STATE_ESCAPE:
            // Not an escape that switches state: those never get here.
            if (remembered == STATE_ALT_NORMAL) {
                // The '~' leads a pair; b is read again as its second byte.
                lead = kTildeAsLead;
                --read;
                ++unread;
                state_now = STATE_ALT_LEAD;
            } else if (b == kHzEscape) {
                *out++ = kHzEscape;
                --dst_free;
                src_left -= 2;
                state_now = STATE_NORMAL;
            } else if (dst_free >= 2) {
                // No escape: the '~' stays.  A byte with the high bit set
                // would not be UTF-8, so it is replaced like any stray byte.
                *out++ = kHzEscape;
                *out++ = b < kHighBit ? b : sub;
                dst_free -= 2;
                src_left -= 2;
                state_now = STATE_NORMAL;
            } else {
                stop = true;
                state_now = STATE_NORMAL;
            }
            break;

        case STATE_ALT_NORMAL:
            if (b == kHzEscape && hz_escapes) {
                remembered = STATE_ALT_NORMAL;
                state_now = STATE_ESCAPE;
            } else if (is_line_end(b)) {
                // A line end closes the GB section.
                *out++ = b;
                --dst_free;
                --src_left;
                state_now = STATE_NORMAL;
            } else {
                lead = b | kHighBit;
                state_now = STATE_ALT_LEAD;
            }
            break;

        case STATE_ALT_LEAD:
            finish_pair(forward_lookup(table, lead, b | kHighBit));
            state_now = STATE_ALT_NORMAL;
            break;
        }
    }

    // The source ran out inside a sequence: it stays unconsumed, and the
    // next call starts it again from the state in which it began.
    if (state_now == STATE_LEAD)
        state_now = STATE_NORMAL;
    else if (state_now == STATE_ESCAPE)
        state_now = remembered;
    else if (state_now == STATE_ALT_LEAD)
        state_now = STATE_ALT_NORMAL;

    assert(state_now == STATE_NORMAL || state_now == STATE_ALT_NORMAL);
    *state = state_now;

    const int32 consumed = *src_len - src_left;
    const int32 written = *dst_len - dst_free;
    if (consumed == 0 || written == 0)
        return -1;
    *src_len = consumed;
    *dst_len = written;
    return 0;
}

} // namespace cjk

extern "C" CJKCODESHIMS_API int32_t wrapper_to_utf8(uint32_t conversion, const char* src,
                                                    int32_t* src_len, char* dst, int32_t* dst_len,
                                                    int32_t* state, char substitute) {
    if (conversion == cjk::kRefusedConversion)
        return -1;
    const cjk::Encoding* encoding = cjk::claimed_encoding(conversion);
    if (encoding == nullptr)
        return convert_to_utf8(conversion, src, src_len, dst, dst_len, state, substitute);
    return cjk::dbcs_to_utf8(encoding->forward, reinterpret_cast<const uchar*>(src), src_len,
                             reinterpret_cast<uchar*>(dst), dst_len, state, substitute,
                             encoding->hz_escapes, cjk::chosen_kernel());
}
