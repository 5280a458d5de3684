// The decoder's baseline fast paths: runs of 7-bit bytes copied many at a
// time (copy_ascii_run), and runs of pairs converted in a tight loop whose
// room test is made once for the whole run: the worst case of output for
// every pair that the source holds whole.  In a header so that the core can
// call them directly (and inline them) where no vector block can run.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "hz.h"
#include "pair_forms.h"
#include "kernels/ascii_run.h"
#include "kernels/block_decoding.h"
#include "utf8.h"

namespace cjk::baseline_decoding {

constexpr uchar kHighBit = 0x80;

// A pair writes at most 3 bytes: the tables hold code points up to U+FFFF.
constexpr std::ptrdiff_t kPairMaxOutput = 3;

// How many pairs surely fit: both bytes in the source, the worst case of
// output in the destination.
inline std::ptrdiff_t pairs_that_fit(const Cursor& c) {
    return std::min((c.read_end - c.read) / 2, (c.out_end - c.out) / kPairMaxOutput);
}

// The code point of a pair whose row is known to be in the table:
// forward_lookup without its test of the lead byte.
inline std::uint16_t lookup_in_row(const ForwardRow* table, unsigned row, uchar trail) {
    const unsigned column = forward_column(trail);
    return column < kForwardColumns ? table[row][column] : 0;
}

// Writes the form of the pair at `index` and moves `out` past it; with no
// character there, the substitute, or in the stopping mode nothing and
// false.  The usual length is tested for and added as a constant, so that
// the next store's address need not wait for the load (adding the loaded
// length measured ~20% slower).  No byte after the form is touched.
template <OnError on_error>
inline bool put_pair_form(const PairForms& forms, unsigned index, uchar*& out, uchar sub) {
    const std::uint32_t form = pair_form_word(forms, index);
    const unsigned length = pair_form_length(form);
    if (length == 3) [[likely]] {
        // The first two bytes as one 16-bit store, then the third.
        const bool little = std::endian::native == std::endian::little;
        const auto head = static_cast<std::uint16_t>(little ? form : form >> 16);
        std::memcpy(out, &head, 2);
        out[2] = static_cast<uchar>(little ? form >> 16 : form >> 8);
        out += 3;
        return true;
    }
    uchar bytes[4];
    std::memcpy(bytes, &form, 4);
    if (length == 0) {
        if (on_error == OnError::stop)
            return false;
        *out++ = sub;
        return true;
    }
    std::memcpy(out, bytes, length);
    out += length;
    return true;
}

// The two ways of writing a pair (lead, trail) whose lead byte leads a row
// or, in a section, has had the high bit set: through the forward table and
// the three-byte forms, or from the encoding's pair forms.  Every table of
// the library has pair forms; the first way serves any other (copies, such
// as the tests' guarded ones).  Both write the substitute, or return false
// in the stopping mode, where the pair is no character.
struct ByCells {
    const ForwardRow* table;
    template <OnError on_error>
    bool put(uchar lead, uchar trail, uchar*& out, uchar sub) const {
        const unsigned row = forward_row(lead);
        const std::uint16_t code_point = row < kForwardRows ? lookup_in_row(table, row, trail) : 0;
        if (on_error == OnError::stop && code_point == 0)
            return false;
        out = put_pair_from_table(code_point, out, sub);
        return true;
    }
};

struct ByPairs {
    const PairForms* forms;
    template <OnError on_error>
    bool put(uchar lead, uchar trail, uchar*& out, uchar sub) const {
        return put_pair_form<on_error>(*forms, unsigned{lead} << 8 | trail, out, sub);
    }
};

constexpr bool is_line_end(uchar b) { return b == '\n' || b == '\r'; }

// Plain text: alternating runs of 7-bit bytes and runs of pairs, up to
// anything else (with the escapes on, a '~').
//
// The loops work on local copies of the positions: written through the
// cursor, every byte stored through `out` (which may alias anything) would
// force them back to memory.
template <bool hz_escapes, OnError on_error, typename Lookup>
[[gnu::always_inline]] inline void decode_plain_runs_by(Lookup lookup, Cursor& cursor, uchar sub) {
    const uchar* read = cursor.read;
    uchar* out = cursor.out;
    for (;;) {
        const uchar* const run_start = read;
        const std::size_t copied = copy_ascii_run(
            read, out, static_cast<std::size_t>(std::min(cursor.read_end - read, cursor.out_end - out)),
            hz_escapes);
        read += copied;
        out += copied;
        for (std::ptrdiff_t pairs = pairs_that_fit({read, cursor.read_end, out, cursor.out_end});
             pairs > 0; --pairs) {
            const uchar first = read[0];
            if (const unsigned row = forward_row(first); row < kForwardRows) [[likely]] {
                if (!lookup.template put<on_error>(first, read[1], out, sub))
                    break; // no character: the steps report it
                read += 2;
            } else if (first < kHighBit && !(hz_escapes && first == kHzEscape) &&
                       read[1] >= kHighBit) {
                // A lone 7-bit byte between pairs, such as a space between
                // words, stays in this loop (it takes less than a pair); a
                // longer run goes to copy_ascii_run.  A '~' with the escapes
                // on is left to the steps, which alone handle the escapes.  (Taking it without a
                // branch was measured slower: the position then depends on
                // the byte just loaded, a chain the branch predictor breaks.)
                *out++ = first;
                ++read;
            } else {
                break; // 0x80, 0xFF or a '~': the steps' business
            }
        }
        if (read == run_start)
            break;
    }
    cursor.read = read;
    cursor.out = out;
}

// Inside a GB section: a run of pairs, read with the high bit set, up to a
// '~' or a line end.  (Without the escapes a '~' there is only the first
// byte of a pair; stopping at it anyway keeps one loop for both cases, and
// the steps read it as the core always does.)
template <OnError on_error, typename Lookup>
[[gnu::always_inline]] inline void decode_section_pairs_by(Lookup lookup, Cursor& cursor, uchar sub) {
    const uchar* read = cursor.read;
    uchar* out = cursor.out;
    for (std::ptrdiff_t pairs = pairs_that_fit(cursor); pairs > 0; --pairs) {
        const uchar first = read[0];
        if (first == kHzEscape || is_line_end(first))
            break;
        // With the high bit set, every byte but 0x80 and 0xFF leads a row.
        if (!lookup.template put<on_error>(first | kHighBit, read[1] | kHighBit, out, sub))
            break;
        read += 2;
    }
    cursor.read = read;
    cursor.out = out;
}

template <bool hz_escapes, OnError on_error>
void decode_plain_runs(const ForwardRow* table, Cursor& cursor, uchar sub) {
    if (const PairForms* forms = pair_forms_of(table)) [[likely]]
        decode_plain_runs_by<hz_escapes, on_error>(ByPairs{forms}, cursor, sub);
    else
        decode_plain_runs_by<hz_escapes, on_error>(ByCells{table}, cursor, sub);
}

template <OnError on_error>
void decode_section_pairs(const ForwardRow* table, Cursor& cursor, uchar sub) {
    if (const PairForms* forms = pair_forms_of(table)) [[likely]]
        decode_section_pairs_by<on_error>(ByPairs{forms}, cursor, sub);
    else
        decode_section_pairs_by<on_error>(ByCells{table}, cursor, sub);
}

template <OnError on_error>
inline constexpr DecoderPaths kBaselinePaths{
    decode_plain_runs<false, on_error>, decode_plain_runs<true, on_error>,
    decode_section_pairs<on_error>,
    block_decoding::hz_by_turns<decode_plain_runs<true, on_error>, decode_section_pairs<on_error>>,
};

} // namespace cjk::baseline_decoding
