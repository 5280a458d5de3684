// The encoder's baseline fast path: runs of 7-bit bytes copied many at a
// time (copy_ascii_run), and runs of two- and three-byte sequences whose
// room test is made once for the whole run.  What those runs leave (the
// last bytes of the source and of the room, four- to six-byte forms) it
// takes a character at a time as the steps do (encode_one.h), so that the
// steps see only what they alone take.  In a header so that the exported
// call can run it directly, in its variant for small calls, where no
// vector step can run.
#pragma once

#include <algorithm>
#include <cstddef>

#include "kernels/ascii_run.h"
#include "kernels/encode_one.h"
#include "kernels/kernel.h"
#include "utf8.h"

namespace cjk::baseline_encoding {

// The loop takes a sequence only where the longest (6 bytes) would still
// lie inside the source and its code (at most 2 bytes) inside the room;
// nearer the ends encode_one tests each character.  With `to_the_end` it
// tests the source for the bytes of each form instead, so that a small
// call (of a few dozen characters, which ends inside a character as often
// as not) runs in the loop up to its last character and leaves it once:
// each way round the outer loop near the end costs a mispredicted branch
// or two.  On long texts the one test per character pays better.
constexpr std::ptrdiff_t kSequenceMaxInput = 6;
constexpr std::ptrdiff_t kCodeMaxOutput = 2;
constexpr std::ptrdiff_t kShortFormMaxInput = 3;

// Alternating runs of 7-bit bytes and runs of longer sequences, each pause
// between them (near an end, or a form of four bytes or more) bridged by a
// character taken exactly.
//
// The loops work on local copies of the positions: written through the
// cursor, every byte stored through `out` (which may alias anything) would
// force them back to memory.
template <OnError on_error, bool to_the_end = false>
inline void encode_runs(const std::uint16_t* codes, Cursor& cursor, uchar sub) {
    const uchar* in = cursor.read;
    const uchar* const in_end = cursor.read_end;
    uchar* out = cursor.out;
    uchar* const out_end = cursor.out_end;
    for (;;) {
        const std::size_t copied = copy_ascii_run(
            in, out, static_cast<std::size_t>(std::min(in_end - in, out_end - out)), false);
        in += copied;
        out += copied;
        const uchar* const run_start = in;
        while (in_end - in >= (to_the_end ? kShortFormMaxInput : kSequenceMaxInput) &&
               out_end - out >= kCodeMaxOutput) {
            // The classes of utf8_sequence_length, commonest first: one
            // test for the usual case.
            const uchar* const start = in;
            const uchar lead = *in;
            uint32 code_point;
            if (begins_utf8_form(lead, 3)) [[likely]] {
                code_point = fold_utf8(in, 3); // all of CJK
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
            } else if (begins_utf8_form(lead, 2)) {
                code_point = fold_utf8(in, 2);
                in += 2;
            } else {
                break; // four to six bytes, or none at all: for encode_one
            }
            // As in the steps: forms of values below 0x80 are plain bytes,
            // and nothing above U+FFFF encodes.  Both are rare (only
            // malformed forms fold to them here), so one test sends them aside.
            // In the stopping mode a code point without a code is left,
            // whole, to the steps, which report it.
            if (code_point - 0x80 > 0xFFFF - 0x80) [[unlikely]] {
                if (code_point <= 0x7F) {
                    *out++ = static_cast<uchar>(code_point);
                } else if (on_error == OnError::stop) {
                    in = start;
                    break;
                } else {
                    *out++ = sub;
                }
            } else if (const std::uint16_t code = codes[code_point];
                       code != 0) [[likely]] {
                out[0] = static_cast<uchar>(code >> 8);
                out[1] = static_cast<uchar>(code & 0xFF);
                out += 2;
            } else if (on_error == OnError::stop) {
                in = start;
                break;
            } else {
                *out++ = sub;
            }
        }
        if (to_the_end && (in_end - in < 3 || out_end - out < kCodeMaxOutput)) {
            // At an end: what is left, a character at a time, without the
            // runs' set-up.
            while (encode_one<on_error>(codes, in, in_end, out, out_end, sub)) {
            }
            break;
        }
        if (in == run_start && !encode_one<on_error>(codes, in, in_end, out, out_end, sub))
            break;
    }
    cursor.read = in;
    cursor.out = out;
}

} // namespace cjk::baseline_encoding
