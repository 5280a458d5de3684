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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "hz.h"
#include "pair_forms.h"
#include "kernels/ascii_run.h"
#include "kernels/block_decoding.h"
#include "kernels/lead_runs.h"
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
// the three-byte forms, or from the encoding's pair forms.  Every encoding
// of the library has pair forms; the first way serves tables that come
// without them.  Both write the substitute, or return false in the
// stopping mode, where the pair is no character.
//
// `put_three` takes the usual case first, where it can: the character at
// `at`, whatever it is, if its form is three bytes long, from one look-up
// and one test; ByCells has no such shortcut.
struct ByCells {
    const ForwardRow* table;
    static constexpr bool put_three(unsigned, uchar*&) { return false; }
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
    bool put_three(unsigned two, uchar*& out) const {
        const std::uint32_t form = pair_form_word(*forms, two);
        // The length is the form's last byte and at most 3: on a
        // little-endian machine the word's top byte, one comparison.
        const bool little = std::endian::native == std::endian::little;
        if (little ? form < 0x03000000u : (form & 0xFF) != 3)
            return false;
        const auto head = static_cast<std::uint16_t>(little ? form : form >> 16);
        std::memcpy(out, &head, 2);
        out[2] = static_cast<uchar>(little ? form >> 16 : form >> 8);
        out += 3;
        return true;
    }
    template <OnError on_error>
    bool put(uchar lead, uchar trail, uchar*& out, uchar sub) const {
        return put_pair_form<on_error>(*forms, pair_index(lead, trail), out, sub);
    }
};

constexpr bool is_line_end(uchar b) { return b == '\n' || b == '\r'; }

// Windows of plain text without a branch per character.  A window is the
// next kWindow bytes (and the one after, the second byte of a lead in its
// last byte).  From the mask of its bytes with the high bit set, the
// character starts: the window starts at one, and so does every run of
// such bytes (lead_runs.h), whose pairs begin at even offsets from its
// start; every other 7-bit byte stands for itself.  Each start then takes
// one load of its two bytes (in pair_index's order), one of their entry in
// the pair forms (which answer 7-bit bytes too) and one 4-byte store, at
// an address from the mask alone (see decode_window), so that the lone
// 7-bit bytes between pairs (spaces, line ends) cost no mispredicted
// branch and no store waits for a look-up.
//
// A window ends early in front of a run of kWindowGap 7-bit bytes, which
// copy_ascii_run takes faster, and with the escapes on in front of a '~'
// that begins a character.  An entry of length 0 (no character, 0x80 or
// 0xFF, a pair of a 7-bit second byte that the encoding lacks) makes the
// whole window the pair loop's, which substitutes or stops exactly as the
// steps: the window's stores are undone from a copy of the destination
// made before them.  Every store writes 4 bytes; the next character
// overwrites what lies past a form, and what the last ones wrote past the
// window's output is put back from the same copy.
inline constexpr std::ptrdiff_t kWindow = 64;
inline constexpr int kWindowGap = 16;
// The most a window writes or undoes: 65 bytes as 33 characters of at most
// 3 bytes, and the 4 bytes past them put back.
inline constexpr std::ptrdiff_t kWindowRoom = 112;

// Bit i: byte i has the high bit set (`tildes`: is a '~').
struct WindowMasks {
    std::uint64_t high, tildes;
};

template <bool hz_escapes>
inline WindowMasks window_masks(const uchar* read) {
#if defined(__SSE2__)
    // Unrolled by hand: a loop keeps its shift count in CL and its index in
    // a register, a third of the instructions of a window's set-up.
    const auto part = [read](int i) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(read + 16 * i));
    };
    const auto bits = [](__m128i v, int i) {
        return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(v))} << (16 * i);
    };
    const __m128i v0 = part(0), v1 = part(1), v2 = part(2), v3 = part(3);
    const std::uint64_t high = bits(v0, 0) | bits(v1, 1) | bits(v2, 2) | bits(v3, 3);
    std::uint64_t tildes = 0;
    if (hz_escapes) {
        const __m128i t = _mm_set1_epi8(static_cast<char>(kHzEscape));
        tildes = bits(_mm_cmpeq_epi8(v0, t), 0) | bits(_mm_cmpeq_epi8(v1, t), 1) |
                 bits(_mm_cmpeq_epi8(v2, t), 2) | bits(_mm_cmpeq_epi8(v3, t), 3);
    }
    return {high, tildes};
#else
    // Eight bytes a word, read in little-endian order (byte k in bits
    // 8k..8k+7); the high bits gathered by a multiply that sends the bit of
    // byte k to bit 56 + k without carries.
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    constexpr std::uint64_t kGather = 0x0102040810204080u;
    std::uint64_t high = 0, tildes = 0;
    for (int i = 0; i < 8; ++i) {
        std::uint64_t word;
        std::memcpy(&word, read + 8 * i, 8);
        if constexpr (std::endian::native == std::endian::big)
            word = __builtin_bswap64(word);
        high |= (((word & kHighBits) >> 7) * kGather >> 56) << (8 * i);
        if (hz_escapes)
            tildes |= ((tilde_bytes(word) >> 7) * kGather >> 56) << (8 * i);
    }
    return {high, tildes};
#endif
}

// The offset of the lowest set bit of `mask` (not 0), as a 64-bit TZCNT
// (which older processors run as BSF: the same bits), once per character
// of a window.  Written out for both compilers: clang turns its intrinsic
// back into a BSF when it knows the mask is not 0 (on AMD's Zen six
// micro-ops to TZCNT's two), and g++'s countr_zero gives an int that it
// widens with one more instruction per character, after a zeroing of the
// output that only some Intel processors want.
inline std::ptrdiff_t lowest_bit(std::uint64_t mask) {
#if defined(__x86_64__)
    std::uint64_t offset;
    asm("tzcnt %1, %0" : "=r"(offset) : "r"(mask) : "cc");
    return static_cast<std::ptrdiff_t>(offset);
#else
    return std::countr_zero(mask);
#endif
}

// The index of the pair forms' entry for the character at `at`.
inline unsigned entry_at(const uchar* at) {
    std::uint16_t two;
    std::memcpy(&two, at, 2);
    return two;
}

// Converts the window at `read` (kWindow + 1 bytes readable, kWindowRoom
// of room at `out`) up to where it ends; returns the bytes taken (0: none,
// the window is the pair loop's) and moves `out`.  `whole`: the window
// went to its end, so that the next one may follow at once.
template <bool hz_escapes>
inline std::ptrdiff_t decode_window(const PairForms& forms, const uchar* read, uchar*& out,
                                    bool& whole) {
    const WindowMasks m = window_masks<hz_escapes>(read);
    const std::uint64_t high = m.high;
    const std::uint64_t leads = leads_of(high);
    const std::uint64_t starts = leads | (~high & ~(leads << 1));
    // Bit i: bytes i to i + kWindowGap - 1 are 7-bit, all in the window
    // (a run cut by its end is no reason to leave the windows: Korean
    // text ends a window with a space every few windows).
    static_assert(kWindowGap == 16);
    std::uint64_t gap = ~high;
    gap &= gap >> 1;
    gap &= gap >> 2;
    gap &= gap >> 4;
    gap &= gap >> 8;
    std::uint64_t ends = gap & starts; // a 7-bit byte that is no second byte
    if (hz_escapes)
        ends |= m.tildes & starts;
    // Where the window ends: in front of the first such start, or at its
    // end and past the second byte of a lead in its last byte.
    const int end = ends != 0 ? static_cast<int>(lowest_bit(ends)) : static_cast<int>(kWindow + (leads >> 63));
    whole = ends == 0;
    std::uint64_t chars = end >= 64 ? starts : starts & ((std::uint64_t{1} << end) - 1);
    if (chars == 0)
        return 0;
    // The destination as it was, to undo the window, and to put back the
    // bytes past its output that the last 4-byte stores wrote.
    uchar saved[kWindowRoom];
    std::memcpy(saved, out, kWindowRoom);
    // First each character where it goes if every pair writes 3 bytes, as
    // nearly all do: the k-th character, at offset i, then goes to 2i - k,
    // an address that waits for no load (a chain of adds of the loaded
    // lengths waits for each look-up in turn).  The AND of the entries
    // tells whether it was so (kSeenAsUsual): one instruction a character
    // where a sum of the lengths takes two, the length's shift and the add
    // (ko-uhc 8-15% faster).  With the escapes on, the sum stays: no
    // encoding of the library takes windows there, and the paths of the
    // escapes stay as they were.
    std::uint32_t all_forms = ~std::uint32_t{0};
    std::ptrdiff_t length_sum = 0;
    uchar* o = out; // out - k
    for (std::uint64_t left = chars; left != 0; --o) {
        const std::ptrdiff_t i = lowest_bit(left);
        left &= left - 1;
        const std::uint32_t form = pair_form_word(forms, entry_at(read + i));
        std::memcpy(o + 2 * i, &form, 4);
        if constexpr (hz_escapes)
            length_sum += pair_form_length(form);
        else
            all_forms &= form;
    }
    if (hz_escapes ? length_sum != 2 * end - (out - o)
                   : (all_forms & kSeenAsUsual) != kSeenAsUsual) [[unlikely]] {
        // A shorter form, or none: each position after the one before,
        // over the destination as it was.
        std::memcpy(out, saved, kWindowRoom);
        unsigned lengths_less_one = 0; // its high bit set after a length 0
        o = out;
        do {
            const std::ptrdiff_t i = lowest_bit(chars);
            chars &= chars - 1;
            const std::uint32_t form = pair_form_word(forms, entry_at(read + i));
            std::memcpy(o, &form, 4);
            const unsigned length = pair_form_length(form);
            o += length;
            lengths_less_one |= length - 1;
        } while (chars != 0);
        if (lengths_less_one >> 31) {
            std::memcpy(out, saved, kWindowRoom);
            return 0;
        }
    } else {
        o += 2 * end; // out + 2 * end - k, the lengths' sum
    }
    std::memcpy(o, saved + (o - out), 4);
    out = o;
    return end;
}


// Plain text: alternating runs of 7-bit bytes and runs of pairs, up to
// anything else (with the escapes on, a '~').
//
// The loops work on local copies of the positions: written through the
// cursor, every byte stored through `out` (which may alias anything) would
// force them back to memory.
template <bool hz_escapes, OnError on_error, bool windows = false, typename Lookup>
[[gnu::always_inline]] inline void decode_plain_runs_by(Lookup lookup, Cursor& cursor, uchar sub) {
    const uchar* read = cursor.read;
    uchar* out = cursor.out;
    for (;;) {
        const uchar* const run_start = read;
        // The merging variant where it exists: runs that end every few
        // dozen bytes end there without a branch on their length.
        const auto limit = static_cast<std::size_t>(std::min(cursor.read_end - read, cursor.out_end - out));
#if defined(__SSE2__)
        const std::size_t copied = copy_ascii_run_sse2_merging(read, out, limit, hz_escapes);
#else
        const std::size_t copied = copy_ascii_run(read, out, limit, hz_escapes);
#endif
        read += copied;
        out += copied;
        if constexpr (windows) {
            // Windows from a byte with the high bit set on (not from a '~'
            // or the end of the room in front of which copy_ascii_run
            // stopped, where a window would take nothing).
            bool whole = cursor.read_end - read > kWindow && *read >= kHighBit;
            while (whole && cursor.read_end - read > kWindow && cursor.out_end - out >= kWindowRoom) {
                const std::ptrdiff_t taken = decode_window<hz_escapes>(*lookup.forms, read, out, whole);
                if (taken == 0)
                    break;
                read += taken;
            }
        }
        for (std::ptrdiff_t pairs = pairs_that_fit({read, cursor.read_end, out, cursor.out_end});
             pairs > 0; --pairs) {
            const unsigned two = entry_at(read);
            const uchar first = read[0];
            if (first >= kHighBit) [[likely]] {
                // Nearly every pair of the common characters writes three
                // bytes: then one look-up and one test of its length stand
                // for the test of the row.  (The test of the high bit stays
                // first: at the end of a run of pairs it mispredicts, and
                // it waits for one load only, not for the look-up too.)
                if (lookup.put_three(two, out)) [[likely]] {
                    read += 2;
                    continue;
                }
                if (forward_row(first) >= kForwardRows)
                    break; // 0x80 or 0xFF: the steps' business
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
                break; // a '~' for the steps, or a run for copy_ascii_run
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

// Windows pay where the pairs come a few at a time between 7-bit bytes, as
// Korean words between spaces; Chinese runs its pairs together up to a line
// end, and there the pair loop, which predicts well, measured 4-9% faster
// (zh-gb2312, zh-big5 and the mostly-ASCII texts of both).  The encoding's
// text shape tells them apart.
//
// Each of the two loops is a function of its own: inlined together, a
// change to either moved the other's code and cost it up to 12% (zh-gb2312
// under g++ when the windows changed), which no line of it explained.
template <bool hz_escapes, OnError on_error, bool windows>
[[gnu::noinline]] void decode_plain_runs_of_pairs(const PairForms* forms, Cursor& cursor, uchar sub) {
    decode_plain_runs_by<hz_escapes, on_error, windows>(ByPairs{forms}, cursor, sub);
}

template <bool hz_escapes, OnError on_error>
void decode_plain_runs(const DecoderTables& tables, Cursor& cursor, uchar sub) {
    if (const PairForms* forms = tables.forms) [[likely]] {
        if (tables.text == TextShape::spaced_words)
            decode_plain_runs_of_pairs<hz_escapes, on_error, true>(forms, cursor, sub);
        else
            decode_plain_runs_of_pairs<hz_escapes, on_error, false>(forms, cursor, sub);
    } else
        decode_plain_runs_by<hz_escapes, on_error>(ByCells{tables.forward}, cursor, sub);
}

template <OnError on_error>
void decode_section_pairs(const DecoderTables& tables, Cursor& cursor, uchar sub) {
    if (const PairForms* forms = tables.forms) [[likely]]
        decode_section_pairs_by<on_error>(ByPairs{forms}, cursor, sub);
    else
        decode_section_pairs_by<on_error>(ByCells{tables.forward}, cursor, sub);
}

template <OnError on_error>
inline constexpr DecoderPaths kBaselinePaths{
    decode_plain_runs<false, on_error>, decode_plain_runs<true, on_error>,
    decode_section_pairs<on_error>,
    block_decoding::hz_by_turns<decode_plain_runs<true, on_error>, decode_section_pairs<on_error>>,
};

} // namespace cjk::baseline_decoding
