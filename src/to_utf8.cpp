// Conversion into UTF-8: the exported wrapper, the streaming double-byte
// decoder (with the HZ escapes) and the UTF-8 writer.
#include "to_utf8.h"

#include <cassert>
#include <cstdio>

#include "cjkcodeshims.h"
#include "encodings.h"

namespace cjk {
namespace {

constexpr uchar kTilde = '~';
constexpr uchar kOpenGb = '{';
constexpr uchar kCloseGb = '}';
constexpr uchar kHighBit = 0x80;
// A '~' inside a GB section that opens no escape is the first byte of a
// pair, read with the high bit set like every byte there.
constexpr uchar kTildeAsLead = kTilde | kHighBit;

constexpr bool is_lead_byte(uchar b) { return b >= kLeadFirst && b <= kLeadLast; }
constexpr bool is_line_end(uchar b) { return b == '\n' || b == '\r'; }

} // namespace

void writeUtf8(std::uint32_t code_point, uchar* dst) {
    const int length = utf8_length(code_point);
    if (length == 0)
        return;
    if (length == 1) {
        dst[0] = static_cast<uchar>(code_point);
        return;
    }
    // The first byte carries as many high 1 bits as the form has bytes, then
    // the top bits of the value; every later byte 10xxxxxx, lowest 6 bits last.
    const unsigned first_mark = 0xFF00u >> length;
    for (int i = length - 1; i > 0; --i) {
        dst[i] = static_cast<uchar>(0x80 | (code_point & 0x3F));
        code_point >>= 6;
    }
    dst[0] = static_cast<uchar>((first_mark & 0xFF) | code_point);
}

status_t dbcs_to_utf8(const ForwardRow* table, const uchar* src, int32* src_len, uchar* dst,
                      int32* dst_len, int32* state, char substitute, bool hz_escapes) {
    int32 _state = *state;
    int32 src_left = *src_len; // drops only when a character or escape is complete
    int32 dst_free = *dst_len;
    int32 unread = src_left;   // bytes not yet taken at the read position
    const uchar* read = src;
    uchar* out = dst;
    bool stop = false;         // the destination has no room for the next character
    uchar lead = 0;
    int32 remembered = STATE_NORMAL; // where a '~' was read
    const uchar sub = static_cast<uchar>(substitute);

    // Only the two resting states can be resumed: the half-read sequence the
    // others stand for belonged to an earlier call and is gone.
    if (_state != STATE_NORMAL && _state != STATE_ALT_NORMAL) {
        std::fprintf(stderr, "libcjkcodeshims: dbcs_to_utf8(): state=0x%x\n",
                     static_cast<unsigned>(_state));
        _state = STATE_NORMAL;
    }

    // Writes the code point of a completed pair when it fits, else stops
    // with the pair unconsumed; an unmapped pair becomes one substitute byte.
    auto finish_pair = [&](std::uint16_t code_point) {
        if (code_point == 0) {
            *out++ = sub;
            --dst_free;
            src_left -= 2;
            return;
        }
        const int length = utf8_length(code_point);
        if (dst_free < length) {
            stop = true;
            return;
        }
        writeUtf8(code_point, out);
        out += length;
        dst_free -= length;
        src_left -= 2;
    };

    while (unread > 0 && dst_free > 0 && !stop) {
        const uchar b = *read++;
        --unread;
        switch (_state) {
        case STATE_NORMAL:
            if (b == kTilde && hz_escapes) {
                remembered = STATE_NORMAL;
                _state = STATE_ESCAPE;
            } else if (is_lead_byte(b)) {
                lead = b;
                _state = STATE_LEAD;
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
            _state = STATE_NORMAL;
            break;

        case STATE_ESCAPE:
            if (b == kOpenGb) {
                src_left -= 2;
                _state = STATE_ALT_NORMAL;
            } else if (b == kCloseGb) {
                src_left -= 2;
                _state = STATE_NORMAL;
            } else if (is_line_end(b)) {
                // '~' before a line end joins the lines: both are dropped.
                src_left -= 2;
                _state = remembered;
            } else if (remembered == STATE_ALT_NORMAL) {
                // The '~' leads a pair; b is read again as its second byte.
                lead = kTildeAsLead;
                --read;
                ++unread;
                _state = STATE_ALT_LEAD;
            } else if (b == kTilde) {
                *out++ = kTilde;
                --dst_free;
                src_left -= 2;
                _state = STATE_NORMAL;
            } else if (dst_free >= 2) {
                // No escape: the '~' stays.  A byte with the high bit set
                // would not be UTF-8, so it is replaced like any stray byte.
                *out++ = kTilde;
                *out++ = b < kHighBit ? b : sub;
                dst_free -= 2;
                src_left -= 2;
                _state = STATE_NORMAL;
            } else {
                stop = true;
                _state = STATE_NORMAL;
            }
            break;

        case STATE_ALT_NORMAL:
            if (b == kTilde && hz_escapes) {
                remembered = STATE_ALT_NORMAL;
                _state = STATE_ESCAPE;
            } else if (is_line_end(b)) {
                // A line end closes the GB section.
                *out++ = b;
                --dst_free;
                --src_left;
                _state = STATE_NORMAL;
            } else {
                lead = b | kHighBit;
                _state = STATE_ALT_LEAD;
            }
            break;

        case STATE_ALT_LEAD:
            finish_pair(forward_lookup(table, lead, b | kHighBit));
            _state = STATE_ALT_NORMAL;
            break;
        }
    }

    // The source ran out inside a sequence: it stays unconsumed, and the
    // next call starts it again from the state in which it began.
    if (_state == STATE_LEAD)
        _state = STATE_NORMAL;
    else if (_state == STATE_ESCAPE)
        _state = remembered;
    else if (_state == STATE_ALT_LEAD)
        _state = STATE_ALT_NORMAL;

    assert(_state == STATE_NORMAL || _state == STATE_ALT_NORMAL);
    *state = _state;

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
                             encoding->hz_escapes);
}
