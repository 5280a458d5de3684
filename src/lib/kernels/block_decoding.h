// What the block decoders (AVX2, AVX-512, NEON) share around their block loops:
// a call too small for one block goes to the baseline paths at once,
// without the set-up of the blocks (short strings, HZ text between
// escapes), and what a block loop leaves in front of its stop goes on in
// the baseline paths too.  Plain functions without a target of their own:
// they only call.
#pragma once

#include <algorithm>
#include <cstddef>

#include "hz.h"
#include "kernels/baseline.h"
#include "kernels/kernel.h"

namespace cjk::block_decoding {

// Which resting state, and in plain text whether the HZ escapes are on.
enum class Path { plain, plain_hz, section };

template <Path path, OnError on_error>
inline void baseline_path(const DecoderTables& tables, Cursor& cursor, uchar sub) {
    const DecoderPaths& baseline = kBaselineDecoder.paths(on_error);
    if constexpr (path == Path::plain)
        baseline.plain(tables, cursor, sub);
    else if constexpr (path == Path::plain_hz)
        baseline.plain_hz(tables, cursor, sub);
    else
        baseline.section(tables, cursor, sub);
}

// A block loop stopped with `read` and `out` where it got to; [read,
// tail_end) goes on in the baseline path, and the cursor takes the result.
template <Path path, OnError on_error>
inline void finish_in_baseline(const DecoderTables& tables, Cursor& cursor, const uchar* read,
                               const uchar* tail_end, uchar* out, uchar sub) {
    Cursor tail{read, tail_end, out, cursor.out_end};
    if (read < tail_end)
        baseline_path<path, on_error>(tables, tail, sub);
    cursor.read = tail.read;
    cursor.out = tail.out;
}

// The kernel's entry for one path: the block loop when the source holds at
// least `min_source` bytes and the room `min_room`, else the baseline.
template <Path path, OnError on_error, std::ptrdiff_t min_source, std::ptrdiff_t min_room,
          void (*blocks)(const DecoderTables&, Cursor&, uchar)>
void blocks_or_baseline(const DecoderTables& tables, Cursor& cursor, uchar sub) {
    if (cursor.read_end - cursor.read >= min_source && cursor.out_end - cursor.out >= min_room)
        blocks(tables, cursor, sub);
    else
        baseline_path<path, on_error>(tables, cursor, sub);
}

// HZ text in both resting states: the plain and section paths by turns,
// with what the core's steps would do between them in the same way done
// here, so that a text whose sections are a few dozen bytes long does not
// go back to the core at each escape.  "~{" opens a section, "~}" closes
// one, '~' before a line end joins the lines (all three write nothing), and
// in a section a line end is written and closes it.  Anything else in
// front of which a path stops (another '~', a '~' that the source ends
// after, a stray byte, no room) is the core's.
inline constexpr std::ptrdiff_t kFewBetweenSections = 4;

// For a section loop with the HZ escapes on, stopped in front of a '~':
// the source bytes that the steps would take there while leaving the
// section open in the end, so that the loop goes on without a return,
// or 0.  Those are '~' before a line end (joining the lines), and "~}"
// followed by a few 7-bit bytes (written as they are) and "~{".  As in
// the steps, nothing is taken with the destination full.
inline std::ptrdiff_t section_goes_on(const uchar* read, const uchar* read_end, uchar*& out,
                                      uchar* out_end) {
    const std::ptrdiff_t left = read_end - read;
    if (left < 2 || read[0] != kHzEscape || out == out_end)
        return 0;
    if (read[1] == '\n' || read[1] == '\r')
        return 2;
    if (read[1] != kHzClose)
        return 0;
    // The bytes between must leave room for the "~{" to be taken after them.
    const std::ptrdiff_t most = std::min({left - 4, out_end - out - 1, kFewBetweenSections});
    if (most < 0)
        return 0;
    std::ptrdiff_t n = 0;
    while (n < most && read[2 + n] < 0x80 && read[2 + n] != kHzEscape)
        ++n;
    // n <= left - 4: the "~{" lies in the source.
    if (read[2 + n] != kHzEscape || read[3 + n] != kHzOpen)
        return 0;
    for (std::ptrdiff_t i = 0; i < n; ++i)
        out[i] = read[2 + i];
    out += n;
    return n + 4;
}

template <void (*plain)(const DecoderTables&, Cursor&, uchar),
          void (*section)(const DecoderTables&, Cursor&, uchar)>
void hz_by_turns(const DecoderTables& tables, Cursor& cursor, uchar sub, bool& in_section) {
    bool section_now = in_section;
    for (;;) {
        if (section_now) {
            section(tables, cursor, sub);
        } else {
            // Between sections there are mostly a few 7-bit bytes (a comma,
            // a line end), copied here up to the next '~' for less than a
            // call of the plain path costs.
            const uchar* const read = cursor.read;
            uchar* const out = cursor.out;
            const std::ptrdiff_t most = std::min(
                {cursor.read_end - read, cursor.out_end - out, kFewBetweenSections});
            std::ptrdiff_t n = 0;
            for (; n < most; ++n) {
                const uchar b = read[n];
                if (b >= 0x80 || b == kHzEscape)
                    break;
                out[n] = b;
            }
            cursor.read = read + n;
            cursor.out = out + n;
            if (n == most || read[n] != kHzEscape)
                plain(tables, cursor, sub);
        }
        // With the destination full the steps stop, even in front of an
        // escape that would write nothing.
        const std::ptrdiff_t left = cursor.read_end - cursor.read;
        if (left == 0 || cursor.out == cursor.out_end)
            break;
        const uchar b = cursor.read[0];
        if (b == kHzEscape && left >= 2) {
            const uchar second = cursor.read[1];
            if (second == kHzOpen)
                section_now = true;
            else if (second == kHzClose)
                section_now = false;
            else if (second != '\n' && second != '\r')
                break;
            cursor.read += 2;
        } else if (section_now && (b == '\n' || b == '\r')) {
            *cursor.out++ = b;
            ++cursor.read;
            section_now = false;
        } else {
            break;
        }
    }
    in_section = section_now;
}

} // namespace cjk::block_decoding
