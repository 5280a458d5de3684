// Conversion into UTF-8: the exported wrapper, the streaming double-byte
// decoder (with the HZ escapes) and the UTF-8 writer.
#include "to_utf8.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cassert>
#include <cstddef>
#include <cstdio>

#include "kernels/ascii_run.h"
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

// The fast paths.  Each takes, from the read position on, only characters
// that the byte-at-a-time steps of dbcs_to_utf8 would turn into exactly the
// same bytes, and stops in front of anything else (an escape, a stray byte,
// a pair cut by the end of the source, a character that might not fit),
// leaving it to those steps.  They move `read` and `out` past what they took.

// A pair writes at most 3 bytes: the tables hold code points up to U+FFFF.
constexpr std::ptrdiff_t kPairMaxOutput = 3;

// The bytes finish_pair writes for a pair's code point, without the room
// test and writeUtf8's general loop.
// Three-byte forms, the usual case in CJK text, are tested for first.
inline uchar* put_pair(std::uint16_t code_point, uchar* out, uchar sub) {
    if (code_point >= 0x800) [[likely]] {
        const unsigned cp = code_point;
        if constexpr (std::endian::native == std::endian::little) {
            // The first two bytes as one 16-bit store.
            const auto head = static_cast<std::uint16_t>(0x80E0 | cp >> 12 | (cp << 2 & 0x3F00));
            std::memcpy(out, &head, 2);
        } else {
            out[0] = static_cast<uchar>(0xE0 | cp >> 12);
            out[1] = static_cast<uchar>(0x80 | (cp >> 6 & 0x3F));
        }
        out[2] = static_cast<uchar>(0x80 | (cp & 0x3F));
        return out + 3;
    }
    if (code_point >= 0x80) {
        out[0] = static_cast<uchar>(0xC0 | code_point >> 6);
        out[1] = static_cast<uchar>(0x80 | (code_point & 0x3F));
        return out + 2;
    }
    // 0 is unmapped; no table holds a value below 0x80, but any table may.
    *out = code_point == 0 ? sub : static_cast<uchar>(code_point);
    return out + 1;
}

// The code point of a pair whose row (lead byte - kLeadFirst) is known to
// be in the table: forward_lookup without its test of the lead byte, and
// the trail byte's range as one unsigned comparison.
inline std::uint16_t lookup_in_row(const ForwardRow* table, unsigned row, uchar trail) {
    const unsigned column = trail - unsigned{kTrailFirst}; // wraps below the range
    return column < kForwardColumns ? table[row][column] : 0;
}

// How many pairs surely fit: both bytes in the source, the worst case of
// output in the destination.  Testing room once for a run is what makes
// the pair loops below tight.
inline std::ptrdiff_t pairs_that_fit(const uchar* read, const uchar* read_end, const uchar* out,
                                     const uchar* out_end) {
    return std::min((read_end - read) / 2, (out_end - out) / kPairMaxOutput);
}

// Plain text (STATE_NORMAL): alternating runs of 7-bit bytes, copied many
// at a time, and runs of pairs.
//
// The loops work on local copies of the positions: written through the
// references, every byte stored through `out` (which may alias anything)
// would force them back to memory.
template <bool hz_escapes>
void take_plain_runs(const ForwardRow* table, const uchar*& read_pos, const uchar* read_end,
                     uchar*& out_pos, uchar* out_end, uchar sub) {
    const uchar* read = read_pos;
    uchar* out = out_pos;
    for (;;) {
        const uchar* const run_start = read;
        const std::size_t copied =
            copy_ascii_run(read, out, static_cast<std::size_t>(std::min(read_end - read, out_end - out)),
                           hz_escapes);
        read += copied;
        out += copied;
        for (std::ptrdiff_t pairs = pairs_that_fit(read, read_end, out, out_end); pairs > 0;
             --pairs) {
            const uchar first = read[0];
            const unsigned row = first - unsigned{kLeadFirst}; // wraps below the range
            if (row < kForwardRows) [[likely]] {
                out = put_pair(lookup_in_row(table, row, read[1]), out, sub);
                read += 2;
            } else if (first < kHighBit && !(hz_escapes && first == kTilde) &&
                       read[1] >= kHighBit) {
                // A lone 7-bit byte between pairs, such as a space between
                // words, stays in this loop (it takes less than a pair); a
                // longer run goes to copy_ascii_run.  (Taking it without a
                // branch was measured slower: the position then depends on
                // the byte just loaded, a chain the branch predictor breaks.)
                *out++ = first;
                ++read;
            } else {
                break;
            }
        }
        if (read == run_start)
            break;
    }
    read_pos = read;
    out_pos = out;
}

// Inside a GB section (STATE_ALT_NORMAL): a run of pairs, read with the
// high bit set, up to a '~' (with the escapes on) or a line end.
template <bool hz_escapes>
void take_section_pairs(const ForwardRow* table, const uchar*& read_pos, const uchar* read_end,
                        uchar*& out_pos, uchar* out_end, uchar sub) {
    const uchar* read = read_pos;
    uchar* out = out_pos;
    for (std::ptrdiff_t pairs = pairs_that_fit(read, read_end, out, out_end); pairs > 0;
         --pairs) {
        const uchar first = read[0];
        if ((first == kTilde && hz_escapes) || is_line_end(first))
            break;
        // With the high bit set, every byte but 0x80 and 0xFF leads a row.
        const unsigned row = (first | kHighBit) - unsigned{kLeadFirst};
        const std::uint16_t code_point =
            row < kForwardRows ? lookup_in_row(table, row, read[1] | kHighBit) : 0;
        out = put_pair(code_point, out, sub);
        read += 2;
    }
    read_pos = read;
    out_pos = out;
}

// Both resting states in turn: HZ text switches between them at every
// "~{" and "~}", and a line end closes a section.  The take_ functions
// take all they can, so what follows them is either such a switch, taken
// here too rather than one byte per round of the steps, or the end of the
// fast path.  `state` is STATE_NORMAL or STATE_ALT_NORMAL.
//
// The flag is a template parameter so that the loops of the encodings
// without escapes carry no test of it.
template <bool hz_escapes>
void take_runs(const ForwardRow* table, const uchar*& read, const uchar* read_end, uchar*& out,
               uchar* out_end, int32& state, uchar sub) {
    for (;;) {
        if (state == STATE_NORMAL) {
            take_plain_runs<hz_escapes>(table, read, read_end, out, out_end, sub);
            if (!(hz_escapes && read_end - read >= 2 && out < out_end && read[0] == kTilde &&
                  read[1] == kOpenGb))
                return;
            read += 2;
            state = STATE_ALT_NORMAL;
        } else {
            take_section_pairs<hz_escapes>(table, read, read_end, out, out_end, sub);
            if (read == read_end || out == out_end)
                return;
            if (hz_escapes && read_end - read >= 2 && read[0] == kTilde && read[1] == kCloseGb) {
                read += 2;
            } else if (is_line_end(read[0])) {
                *out++ = *read++;
            } else {
                return;
            }
            state = STATE_NORMAL;
        }
    }
}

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
        if (_state == STATE_NORMAL || _state == STATE_ALT_NORMAL) {
            const uchar* const taken_from = read;
            uchar* const written_from = out;
            if (hz_escapes)
                take_runs<true>(table, read, read + unread, out, out + dst_free, _state, sub);
            else
                take_runs<false>(table, read, read + unread, out, out + dst_free, _state, sub);
            const auto taken = static_cast<int32>(read - taken_from);
            unread -= taken;
            src_left -= taken;
            dst_free -= static_cast<int32>(out - written_from);
            if (unread == 0 || dst_free == 0)
                break;
        }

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
