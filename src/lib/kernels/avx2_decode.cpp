// The decoder's AVX2 kernel: 32 source bytes per step.
//
// Classification.  A block of 32 bytes starts at a character boundary.  Its
// bytes 0x81-0xFE (lead candidates) form runs; a run always starts at a
// character boundary (the byte before it is a 7-bit byte, a stray 0x80/0xFF
// or the second byte of a pair), so inside a run the leads sit at even
// offsets from its start, and the last lead of an odd run takes the byte
// after the run, whatever it is, as its second byte.  The run starts come
// from the mask of candidates, and one addition per parity of the start
// marks the runs (leads_of).  The second bytes of pairs are the leads
// shifted by one; every other position starts a character.  A lead in the
// block's last byte is left to the next block.
//
// Conversion.  Each position of the block becomes one 32-bit lane: a pair's
// code point, read from the forward table by a masked gather (only pairs
// with a trail byte 0x40-0xFE are read; others stay 0 and become the
// substitute), a 7-bit byte itself, 0x80/0xFF the substitute.  The lanes are
// turned into UTF-8 (1, 2 or 3 bytes, none for a second byte of a pair) and
// packed 4 lanes at a time by a byte shuffle chosen by the 4 lengths.  When
// the block is made of pairs only (every even byte a lead candidate), or in
// a GB section (where every byte pairs), the lanes are the pairs themselves,
// 16 per block; when all 16 are three-byte characters, as in most CJK text,
// they are packed by fixed shuffles.  A run of 7-bit bytes is copied as it
// is.  A stop less than 16 bytes ahead leaves the block to the baseline.
//
// The block loop.  Entry, block iteration, the runs of 7-bit bytes, the
// stops and the hand-offs to the baseline are generic/decode_blocks.h's,
// shared with the AVX-512 kernel; this file gives it a layer (Avx2Layer):
// loads, byte masks, stores, and the conversion of a block described here.
//
// Two kernels, one algorithm.  How the table's cells are read is a
// parameter (GatherLookup, RegisterLookup): `avx2` gathers them; `avx2r`
// takes their indices into general registers, two or four at a time, and
// reads them with scalar loads, for processors where a gather is a long
// microcoded sequence and PDEP is microcoded too (AMD before Zen 3), so it
// uses no bit deposit either.  There a look-up costs a few micro-ops
// whatever the lane, so avx2r takes a mixed block by slots instead of
// positions: slot k is bytes 2k and 2k + 1, and since pairs begin at least
// two bytes apart it holds at most one lead; it writes at most a 7-bit
// byte at 2k followed by a pair (from 2k or 2k + 1) or a 7-bit byte at
// 2k + 1, 0 to 4 bytes in one 32-bit lane.  That is 16 look-ups a block
// where positions take 32.  Its groups are stored in place by exact
// stores, not packed into a scratch buffer and copied from it (a reload
// that no single store forwards waits for all of them).
// Sixteen pairs by scalar loads cost it more than the baseline's pair
// loop, which writes each three-byte form from a table of them, so avx2r
// hands a block of pairs only to that loop too (below).
//
// The baseline's stretches.  Both kernels hand a block that is not all
// 7-bit bytes (for avx2, one that is not pairs only) to the baseline's
// plain path, its pair loop and Korean windows, for a stretch of up to
// 4 KiB, and go on in blocks after it; the lanes above take only what
// that stretch leaves (a stray byte or an unmapped pair first).  One load
// of a pair's form costs fewer instructions than a lane's look-up and
// UTF-8 arithmetic, and CJK text, whose lines mix pairs with punctuation
// and line ends, seldom gives a block of pairs only.  GB sections go out
// through the pair forms too, with the block's masks finding their stops
// and the HZ turns between sections taken in the loop.
//
// What the core keeps.  The kernel stops in front of a '~' with the HZ
// escapes on, a '~' or line end in a GB section, and the pair 0xFE 0xFE
// (the table's last cell, whose 4-byte gather would read 2 bytes past the
// table's cells: the padding after them keeps it inside the table anyway,
// the stop keeps it off a copy without padding); the core's steps take
// those.  The last 32 bytes
// of the source, and the last stretch of a small destination, go to the
// baseline fast paths.
//
// The stopping mode.  The lanes that would be the substitute (a stray
// byte, a pair that the table does not map or whose second byte is no
// trail byte) are found after the gathers; a block that has one is not
// written but left to the baseline paths, which stop in front of it.
//
// Stores.  A block's packed groups go to a scratch buffer 16 bytes at a
// time and are copied from there exactly (sixteen three-byte characters are
// written by two exact stores), so no byte of the destination beyond the
// output is ever touched.
#include "kernels/avx_decoders.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hz.h"
#include "kernels/ascii_run.h"
#include "kernels/baseline.h"
#include "kernels/baseline_decode_paths.h"
#include "kernels/lead_runs.h"

#define CJK_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))
// The helpers go into the kernel's loops, their constants hoisted out.
#define CJK_AVX2_INLINE CJK_AVX2 inline __attribute__((always_inline))

#define CJK_BLOCK_TARGET CJK_AVX2
#include "kernels/generic/decode_blocks.h"

namespace cjk {
namespace {

constexpr auto kEven = static_cast<std::uint32_t>(kEvenBits);

// Packing four 32-bit lanes of UTF-8 bytes (first byte lowest) that keep
// 0 to 3 bytes each.  The code of a group: bit k is bit 0 of lane k's
// length, bit 4 + k its bit 1.  For each code: the byte shuffle that packs
// the kept bytes to the front, and their count.
struct Utf8Pack {
    alignas(16) std::uint8_t shuffle[256][16];
    std::uint8_t length[256];
};

constexpr Utf8Pack make_utf8_pack() {
    Utf8Pack pack{};
    for (int code = 0; code < 256; ++code) {
        int n = 0;
        for (int lane = 0; lane < 4; ++lane) {
            const int length = ((code >> lane) & 1) + 2 * ((code >> (4 + lane)) & 1);
            for (int b = 0; b < length; ++b)
                pack.shuffle[code][n++] = static_cast<std::uint8_t>(4 * lane + b);
        }
        pack.length[code] = static_cast<std::uint8_t>(n);
        for (int i = n; i < 16; ++i)
            pack.shuffle[code][i] = 0x80; // zero
    }
    return pack;
}

constexpr Utf8Pack kUtf8Pack = make_utf8_pack();

CJK_AVX2_INLINE __m256i splat(int v) { return _mm256_set1_epi32(v); }

// The eight lanes whose bits are set in `bits` (bit k = lane k), as a mask.
CJK_AVX2_INLINE __m256i lane_mask(std::uint32_t bits) {
    const __m256i select = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(bits)), select),
                              select);
}

// The lanes that hold 0, as bits (lane k at bit k).
CJK_AVX2_INLINE std::uint32_t zero_lanes(__m256i v) {
    return static_cast<std::uint32_t>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(v, _mm256_setzero_si256()))));
}

// Eight lanes converted: their UTF-8 bytes (first byte lowest) and their
// lengths as two bit planes (length bit 0, length bit 1; lane k at bit k).
struct Lanes {
    __m256i words;
    std::uint32_t low, high;
};

// `code_points` holds the table entries (0: unmapped or not a pair), `single`
// the byte written for a lane whose entry is 0 (a 7-bit byte itself, or the
// substitute), `written` the lanes that write anything.
CJK_AVX2_INLINE Lanes to_utf8_lanes(__m256i code_points, __m256i single, std::uint32_t written) {
    const __m256i cp = code_points;
    // Three-byte form: 1110xxxx 10xxxxxx 10xxxxxx.
    const __m256i three = _mm256_or_si256(
        _mm256_or_si256(_mm256_srli_epi32(cp, 12),
                        _mm256_and_si256(_mm256_slli_epi32(cp, 2), splat(0x3F00))),
        _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi32(cp, 16), splat(0x3F0000)),
                        splat(0x8080E0)));
    // Below U+0800 the top four bits are 0: the two-byte form is the last
    // two bytes of the three-byte one, 10xxxxxx turned into 110xxxxx.
    const __m256i two = _mm256_or_si256(_mm256_srli_epi32(three, 8), splat(0x40));
    const __m256i multi = _mm256_cmpgt_epi32(cp, splat(0x7F));  // 2 or 3 bytes
    const __m256i long3 = _mm256_cmpgt_epi32(cp, splat(0x7FF)); // 3 bytes
    const __m256i one = _mm256_blendv_epi8(cp, single, _mm256_cmpeq_epi32(cp, _mm256_setzero_si256()));
    const __m256i words =
        _mm256_blendv_epi8(one, _mm256_blendv_epi8(two, three, long3), multi);
    const auto multi_bits = static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(multi)));
    const auto long_bits = static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(long3)));
    return {words, ((written & ~multi_bits) | long_bits) & 0xFF, multi_bits};
}

// How a kernel reads eight table cells, one per 32-bit lane of `index`
// (row * kForwardColumns + column), into 32-bit lanes.  Two ways:
//
// - by gather: one instruction, and a mask that keeps lanes unread;
// - by registers: the indices taken two at a time into a general register
//   and read with scalar loads, their results put together four to a
//   register and moved back.  Where a gather is microcoded as one load
//   per lane and more (AMD before Zen 3), that costs half as many
//   micro-ops and no serialising.
struct GatherLookup {
    static constexpr bool kBySlots = false; // a general block by positions
    static constexpr bool kPairsInBaseline = false;
    // A plain call that holds one block and the byte after it runs blocks.
    static constexpr std::ptrdiff_t kSmallestPlainCall = 33;
    // All eight lanes inside the table.
    CJK_AVX2_INLINE static __m256i cells(const ForwardRow* table, __m256i index) {
        return _mm256_and_si256(
            _mm256_i32gather_epi32(reinterpret_cast<const int*>(&table[0][0]), index, 2),
            _mm256_set1_epi32(0xFFFF));
    }
    // Only the lanes of `read` (all ones), others 0 unread.
    CJK_AVX2_INLINE static __m256i cells(const ForwardRow* table, __m256i index, __m256i read) {
        return _mm256_and_si256(
            _mm256_mask_i32gather_epi32(_mm256_setzero_si256(),
                                        reinterpret_cast<const int*>(&table[0][0]), index, read, 2),
            _mm256_set1_epi32(0xFFFF));
    }
    // The pack code of each group of four lanes, one per byte: bit k of
    // `low` (of `high`) goes to bit k % 4 (4 + k % 4) of byte k / 4.
    CJK_AVX2_INLINE static std::uint64_t pack_codes(std::uint32_t low, std::uint32_t high) {
        return _pdep_u64(low, 0x0F0F0F0F0F0F0F0Fu) | _pdep_u64(high, 0xF0F0F0F0F0F0F0F0u);
    }
};

struct RegisterLookup {
    static constexpr bool kBySlots = true; // a general block by slots
    // Sixteen look-ups by scalar loads cost more than the baseline's pair
    // loop, which writes each three-byte form from a table of them: a block
    // of pairs only goes there too.
    static constexpr bool kPairsInBaseline = true;
    // A plain call of at most 64 bytes goes to the baseline at once: its
    // one or two blocks cost more than they save (mostly-ASCII UHC text in
    // 64-byte calls went 20% slower through them), as in avx2r's encoder.
    static constexpr std::ptrdiff_t kSmallestPlainCall = 65;
    // Sixteen cells, one per 16-bit lane of `index`, into 16-bit lanes.
    CJK_AVX2_INLINE static std::uint64_t four16(const std::uint16_t* at, std::uint64_t q) {
        return std::uint64_t{at[q & 0xFFFF]} | std::uint64_t{at[q >> 16 & 0xFFFF]} << 16 |
               std::uint64_t{at[q >> 32 & 0xFFFF]} << 32 | std::uint64_t{at[q >> 48]} << 48;
    }
    CJK_AVX2_INLINE static __m128i eight16(const std::uint16_t* at, __m128i index) {
        return _mm_insert_epi64(
            _mm_cvtsi64_si128(static_cast<long long>(
                four16(at, static_cast<std::uint64_t>(_mm_cvtsi128_si64(index))))),
            static_cast<long long>(four16(at, static_cast<std::uint64_t>(_mm_extract_epi64(index, 1)))),
            1);
    }
    CJK_AVX2_INLINE static __m256i cells16(const ForwardRow* table, __m256i index) {
        const std::uint16_t* const at = &table[0][0];
        return _mm256_inserti128_si256(_mm256_castsi128_si256(eight16(at, _mm256_castsi256_si128(index))),
                                       eight16(at, _mm256_extracti128_si256(index, 1)), 1);
    }
    CJK_AVX2_INLINE static std::uint64_t four(const std::uint16_t* at, std::uint64_t a,
                                              std::uint64_t b) {
        return std::uint64_t{at[static_cast<std::uint32_t>(a)]} |
               std::uint64_t{at[a >> 32]} << 16 |
               std::uint64_t{at[static_cast<std::uint32_t>(b)]} << 32 |
               std::uint64_t{at[b >> 32]} << 48;
    }
    CJK_AVX2_INLINE static __m256i cells(const ForwardRow* table, __m256i index) {
        const std::uint16_t* const at = &table[0][0];
        const __m128i low = _mm256_castsi256_si128(index);
        const __m128i high = _mm256_extracti128_si256(index, 1);
        const std::uint64_t first =
            four(at, static_cast<std::uint64_t>(_mm_cvtsi128_si64(low)),
                 static_cast<std::uint64_t>(_mm_extract_epi64(low, 1)));
        const std::uint64_t second =
            four(at, static_cast<std::uint64_t>(_mm_cvtsi128_si64(high)),
                 static_cast<std::uint64_t>(_mm_extract_epi64(high, 1)));
        return _mm256_cvtepu16_epi32(_mm_insert_epi64(
            _mm_cvtsi64_si128(static_cast<long long>(first)), static_cast<long long>(second), 1));
    }
    // Lanes not read look up cell 0 and are cleared after.
    CJK_AVX2_INLINE static __m256i cells(const ForwardRow* table, __m256i index, __m256i read) {
        return _mm256_and_si256(cells(table, _mm256_and_si256(index, read)), read);
    }
    // As GatherLookup's, without a bit deposit (microcoded on the same
    // processors): each nibble moved to its byte by halving shifts.
    CJK_AVX2_INLINE static std::uint64_t spread_nibbles(std::uint32_t bits) {
        std::uint64_t x = bits;
        x = (x | x << 16) & 0x0000FFFF0000FFFFu;
        x = (x | x << 8) & 0x00FF00FF00FF00FFu;
        return (x | x << 4) & 0x0F0F0F0F0F0F0F0Fu;
    }
    CJK_AVX2_INLINE static std::uint64_t pack_codes(std::uint32_t low, std::uint32_t high) {
        return spread_nibbles(low) | spread_nibbles(high) << 4;
    }
};

// Table entries of eight lanes: row and column of each (either may be out
// of the table; such lanes and those outside `pairs` give 0 unread).
template <class Lookup>
CJK_AVX2_INLINE __m256i lookup_lanes(const ForwardRow* table, __m256i row, __m256i column,
                                     __m256i pairs) {
    const __m256i in_rows = _mm256_cmpeq_epi32(_mm256_min_epu32(row, splat(kForwardRows - 1)), row);
    const __m256i in_columns =
        _mm256_cmpeq_epi32(_mm256_min_epu32(column, splat(kForwardColumns - 1)), column);
    const __m256i read = _mm256_and_si256(pairs, _mm256_and_si256(in_rows, in_columns));
    const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(row, splat(kForwardColumns)), column);
    return Lookup::cells(table, index, read);
}

// Copies n bytes, n at most 48, in at most two overlapping stores: nothing
// beyond the n bytes is written.
CJK_AVX2_INLINE void copy_exact(const uchar* from, uchar* to, unsigned n) {
    if (n >= 32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16)));
    } else if (n >= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16)));
    } else {
        copy_short(from, to, n);
    }
}

// Packs `count` groups of four lanes (in order: words[0] low half, high
// half, words[1] ...), with their pack codes one per byte of `codes`, and
// writes them at `out`; returns the position after them.  The groups are
// packed 16 bytes at a time into a scratch buffer, each overwriting what
// lay beyond the one before, and the result copied exactly.
CJK_AVX2_INLINE uchar* put_groups(uchar* out, const __m256i* words, std::uint64_t codes, int count) {
    alignas(32) uchar staged[64];
    unsigned n = 0;
#pragma GCC unroll 8
    for (int g = 0; g < count; ++g) {
        const __m128i lanes = (g & 1) ? _mm256_extracti128_si256(words[g / 2], 1)
                                      : _mm256_castsi256_si128(words[g / 2]);
        const unsigned code = static_cast<unsigned>(codes >> (8 * g)) & 0xFF;
        const __m128i packed = _mm_shuffle_epi8(
            lanes, _mm_load_si128(reinterpret_cast<const __m128i*>(kUtf8Pack.shuffle[code])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(staged + n), packed);
        n += kUtf8Pack.length[code];
    }
    copy_exact(staged, out, n);
    return out + n;
}

// Sixteen three-byte forms (the UTF-8 bytes of eight lanes in each of
// `first` and `second`) written as 48 bytes at `out` in two exact stores;
// returns the position after them.
CJK_AVX2_INLINE uchar* put_three_byte_forms(uchar* out, __m256i first, __m256i second) {
    // Each 128-bit half: its four lanes' three bytes packed into 12.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i a = _mm256_shuffle_epi8(first, pack);
    const __m256i b = _mm256_shuffle_epi8(second, pack);
    // Bytes 0-23 are a's dwords 0-2 and 4-6, bytes 24-47 b's.
    const __m256i head = _mm256_blend_epi32(
        _mm256_permutevar8x32_epi32(a, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 0, 0)),
        _mm256_permutevar8x32_epi32(b, _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 0, 1)), 0xC0);
    const __m256i rest = _mm256_permutevar8x32_epi32(b, _mm256_setr_epi32(2, 4, 5, 6, 0, 0, 0, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), head);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm256_castsi256_si128(rest));
    return out + 48;
}

// Sixteen pairs of plain text at `read`, all with a lead byte and a trail
// byte, when all sixteen are three-byte characters (the usual case in CJK
// text): written at `out`, returning the position after them; otherwise
// nothing is written and null returned.
template <class Lookup>
CJK_AVX2_INLINE uchar* try_three_byte_pairs(const ForwardRow* table, const uchar* read, uchar* out) {
    __m256i forms[2];
    std::uint32_t three = 0;
#pragma GCC unroll 2
    for (int half = 0; half < 2; ++half) {
        // Lead and trail bytes as 16-bit words; lead * 191 + trail in each
        // 32-bit lane.
        const __m256i bytes = _mm256_cvtepu8_epi16(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(read + 16 * half)));
        const __m256i index = _mm256_sub_epi32(
            _mm256_madd_epi16(bytes, _mm256_set1_epi32(kForwardColumns | 1 << 16)),
            splat(kLeadFirst * kForwardColumns + kTrailFirst));
        const __m256i cp = Lookup::cells(table, index);
        three |= static_cast<std::uint32_t>(
                     _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(cp, splat(0x7FF)))))
                 << (8 * half);
        forms[half] = _mm256_or_si256(
            _mm256_or_si256(_mm256_srli_epi32(cp, 12),
                            _mm256_and_si256(_mm256_slli_epi32(cp, 2), splat(0x3F00))),
            _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi32(cp, 16), splat(0x3F0000)),
                            splat(0x8080E0)));
    }
    if (three != 0xFFFF)
        return nullptr;
    return put_three_byte_forms(out, forms[0], forms[1]);
}

// How many groups of four lanes hold output, of the lanes below `limit`.
CJK_AVX2_INLINE int groups_used(std::uint32_t low, std::uint32_t high) {
    const std::uint32_t any = low | high;
    return any == 0 ? 0 : (32 - std::countl_zero(any) + 3) / 4;
}

// Sixteen pairs at the start of `read` (lead at even offsets), those below
// `pairs_kept` converted; for a GB section every byte is read with its high
// bit set.  Writes their UTF-8 at `out` and returns the position after it;
// in the stopping mode, when one of them is no character, writes nothing
// and returns null.
template <class Lookup, bool section, OnError on_error>
CJK_AVX2_INLINE uchar* convert_pairs(const ForwardRow* table, const uchar* read, int pairs_kept,
                                     uchar sub, uchar* out) {
    __m256i words[4] = {}; // put_groups takes four
    std::uint32_t low = 0, high = 0;
    std::uint32_t unmapped = 0;
    const std::uint32_t kept = pairs_kept >= 16 ? 0xFFFF : (1u << pairs_kept) - 1;
#pragma GCC unroll 2
    for (int half = 0; half < 2; ++half) {
        if (half == 1 && pairs_kept <= 8)
            break; // a short stretch, as an HZ section often is
        __m256i pairs = _mm256_cvtepu16_epi32(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(read + 16 * half)));
        if constexpr (section)
            pairs = _mm256_or_si256(pairs, splat(0x8080));
        const __m256i row = _mm256_sub_epi32(_mm256_and_si256(pairs, splat(0xFF)), splat(kLeadFirst));
        const __m256i column = _mm256_sub_epi32(_mm256_srli_epi32(pairs, 8), splat(kTrailFirst));
        const std::uint32_t lanes = (kept >> (8 * half)) & 0xFF;
        const __m256i cp = lookup_lanes<Lookup>(table, row, column, lane_mask(lanes));
        if constexpr (on_error == OnError::stop)
            unmapped |= (lanes & zero_lanes(cp)) << (8 * half);
        const Lanes l = to_utf8_lanes(cp, _mm256_set1_epi32(sub), lanes);
        words[half] = l.words;
        low |= l.low << (8 * half);
        high |= l.high << (8 * half);
    }
    if (on_error == OnError::stop && unmapped != 0)
        return nullptr;
    if (low == kept && high == kept) {
        // Three-byte forms only, the usual case: 16 of them go out in two
        // exact stores, fewer through a scratch buffer.
        if (kept == 0xFFFF)
            return put_three_byte_forms(out, words[0], words[1]);
        alignas(32) uchar staged[48];
        put_three_byte_forms(staged, words[0], words[1]);
        const auto n = static_cast<unsigned>(3 * pairs_kept);
        copy_exact(staged, out, n);
        return out + n;
    }
    return put_groups(out, words, Lookup::pack_codes(low, high), groups_used(low, high));
}

// The positions of a block below `limit`: `leads` and the characters'
// starts `starts`.  In the stopping mode, when one of them would be the
// substitute (a stray byte, a pair that is no character), writes nothing
// and returns null.
template <class Lookup, OnError on_error>
CJK_AVX2_INLINE uchar* convert_positions(const ForwardRow* table, const uchar* read,
                                         std::uint32_t leads, std::uint32_t starts, uchar sub,
                                         uchar* out) {
    __m256i words[4] = {};
    std::uint32_t low = 0, high = 0;
    std::uint32_t substituted = 0;
    const __m256i substitute = _mm256_set1_epi32(sub);
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
        if (((starts >> (8 * q)) & 0xFF) == 0)
            break; // the limit lies behind
        const __m256i first = _mm256_cvtepu8_epi32(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(read + 8 * q)));
        const __m256i second = _mm256_cvtepu8_epi32(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(read + 8 * q + 1)));
        const __m256i row = _mm256_sub_epi32(first, splat(kLeadFirst));
        const __m256i column = _mm256_sub_epi32(second, splat(kTrailFirst));
        const std::uint32_t lead_lanes = (leads >> (8 * q)) & 0xFF;
        const __m256i cp = lookup_lanes<Lookup>(table, row, column, lane_mask(lead_lanes));
        // 7-bit bytes stand for themselves; 0x80 and 0xFF (and unmapped
        // pairs) become the substitute.
        const __m256i high_first = _mm256_cmpgt_epi32(first, splat(0x7F));
        if constexpr (on_error == OnError::stop)
            substituted |= (((starts >> (8 * q)) & 0xFF) & zero_lanes(cp) &
                            static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(high_first))))
                           << (8 * q);
        const __m256i single = _mm256_blendv_epi8(first, substitute, high_first);
        const Lanes l = to_utf8_lanes(cp, single, (starts >> (8 * q)) & 0xFF);
        words[q] = l.words;
        low |= l.low << (8 * q);
        high |= l.high << (8 * q);
    }
    if (on_error == OnError::stop && substituted != 0)
        return nullptr;
    return put_groups(out, words, Lookup::pack_codes(low, high), groups_used(low, high));
}

// Loaded at offset 16 + n, a byte shuffle that moves bytes down by n.
constexpr std::array<std::uint8_t, 48> make_slide() {
    std::array<std::uint8_t, 48> slide{};
    for (unsigned i = 0; i < slide.size(); ++i)
        slide[i] = i >= 16 && i < 32 ? static_cast<std::uint8_t>(i - 16) : 0x80;
    return slide;
}
constexpr std::array<std::uint8_t, 48> kSlide = make_slide();

// Writes the first n (at most 16) bytes of `bytes` at `out` and nothing
// beyond them: two overlapping stores of 8, 4 or 2 bytes, the second of
// the bytes moved down.
CJK_AVX2_INLINE void put_exact(uchar* out, __m128i bytes, unsigned n) {
    if (n >= 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + n - 8),
                         _mm_shuffle_epi8(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                                     &kSlide[16 + n - 8]))));
        return;
    }
    const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(bytes));
    if (n >= 4) {
        const auto first = static_cast<std::uint32_t>(low);
        const auto last = static_cast<std::uint32_t>(low >> (8 * (n - 4)));
        std::memcpy(out, &first, 4);
        std::memcpy(out + n - 4, &last, 4);
    } else if (n >= 2) {
        const auto first = static_cast<std::uint16_t>(low);
        const auto last = static_cast<std::uint16_t>(low >> (8 * (n - 2)));
        std::memcpy(out, &first, 2);
        std::memcpy(out + n - 2, &last, 2);
    } else if (n == 1) {
        out[0] = static_cast<uchar>(low);
    }
}

// The general block by slots (the register look-ups): slot k holds bytes
// 2k and 2k + 1.  Pairs begin at least two bytes apart, so a slot holds at
// most one lead, and what the slot writes is at most a 7-bit byte at 2k
// (or the substitute) followed by a pair beginning at 2k or 2k + 1, or by
// a 7-bit byte at 2k + 1: 0 to 4 bytes, one 32-bit lane.  Sixteen slots
// need sixteen look-ups where the positions need 32.
//
// Packing four lanes of 0 to 4 bytes: code l0 + 5 l1 + 25 l2 + 125 l3.
struct SlotPack {
    alignas(16) std::uint8_t shuffle[625][16];
    std::uint8_t length[625];
};

constexpr SlotPack make_slot_pack() {
    SlotPack pack{};
    for (int code = 0; code < 625; ++code) {
        int n = 0;
        for (int lane = 0, rest = code; lane < 4; ++lane, rest /= 5)
            for (int b = 0; b < rest % 5; ++b)
                pack.shuffle[code][n++] = static_cast<std::uint8_t>(4 * lane + b);
        pack.length[code] = static_cast<std::uint8_t>(n);
        for (int i = n; i < 16; ++i)
            pack.shuffle[code][i] = 0x80; // zero
    }
    return pack;
}

constexpr SlotPack kSlotPack = make_slot_pack();

// The bits of `bits` as bytes (bit i set: byte i all ones).
CJK_AVX2_INLINE __m256i mask_bytes(std::uint32_t bits) {
    const __m256i spread = _mm256_shuffle_epi8(
        _mm256_set1_epi32(static_cast<int>(bits)),
        _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3,
                         3, 3, 3, 3, 3, 3, 3));
    const __m256i select = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201u));
    return _mm256_cmpeq_epi8(_mm256_and_si256(spread, select), select);
}

CJK_AVX2_INLINE __m256i splat16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }

// Eight slots' lanes: `cp` the code points (0: none or unmapped), `bytes`
// the 7-bit byte or substitute at 2k + 1 (low byte) and at 2k (high byte),
// `pre` (all ones) where byte 2k is one.
CJK_AVX2_INLINE __m256i slot_lanes(__m128i cp16, __m128i bytes16, __m128i pre16) {
    const __m256i cp = _mm256_cvtepu16_epi32(cp16);
    const __m256i bytes = _mm256_cvtepu16_epi32(bytes16);
    const __m256i pre = _mm256_cvtepi16_epi32(pre16);
    const __m256i three = _mm256_or_si256(
        _mm256_or_si256(_mm256_srli_epi32(cp, 12),
                        _mm256_and_si256(_mm256_slli_epi32(cp, 2), splat(0x3F00))),
        _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi32(cp, 16), splat(0x3F0000)),
                        splat(0x8080E0)));
    const __m256i two = _mm256_or_si256(_mm256_srli_epi32(three, 8), splat(0x40));
    const __m256i multi = _mm256_cmpgt_epi32(cp, splat(0x7F));
    const __m256i long3 = _mm256_cmpgt_epi32(cp, splat(0x7FF));
    const __m256i one = _mm256_blendv_epi8(cp, _mm256_and_si256(bytes, splat(0xFF)),
                                           _mm256_cmpeq_epi32(cp, _mm256_setzero_si256()));
    const __m256i main = _mm256_blendv_epi8(one, _mm256_blendv_epi8(two, three, long3), multi);
    return _mm256_blendv_epi8(
        main, _mm256_or_si256(_mm256_slli_epi32(main, 8), _mm256_srli_epi32(bytes, 8)), pre);
}

// A general block below its limit: `leads` and `singles` (the characters
// that are one byte) as bits.  Writes its UTF-8 at `out` and returns the
// position after it; in the stopping mode, when one of them would be the
// substitute, writes nothing and returns null.
template <class Lookup, OnError on_error>
CJK_AVX2_INLINE uchar* convert_slots(const ForwardRow* table, const uchar* read, __m256i v,
                                     std::uint32_t leads, std::uint32_t singles, uchar sub,
                                     uchar* out) {
    const __m256i odd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(read + 1));
    const __m256i lead_bytes = mask_bytes(leads);
    const __m256i single_bytes = mask_bytes(singles);
    // In each 16-bit slot: all ones where a pair begins at 2k + 1, at 2k
    // or at either; where a single byte lies at 2k, at 2k + 1.
    const __m256i odd_lead = _mm256_srai_epi16(lead_bytes, 15);
    const __m256i any_lead = _mm256_or_si256(odd_lead, _mm256_srai_epi16(_mm256_slli_epi16(lead_bytes, 8), 15));
    const __m256i pre = _mm256_srai_epi16(_mm256_slli_epi16(single_bytes, 8), 15);
    const __m256i odd_single = _mm256_srai_epi16(single_bytes, 15);
    // The pair of each slot, lead byte low, and its cell.
    const __m256i pair = _mm256_blendv_epi8(v, odd, odd_lead);
    const __m256i row = _mm256_sub_epi16(_mm256_and_si256(pair, splat16(0xFF)), splat16(kLeadFirst));
    const __m256i column = _mm256_sub_epi16(_mm256_srli_epi16(pair, 8), splat16(kTrailFirst));
    const __m256i read_cells = _mm256_and_si256(
        any_lead,
        _mm256_cmpeq_epi16(_mm256_min_epu16(column, splat16(kForwardColumns - 1)), column));
    const __m256i index = _mm256_and_si256(
        _mm256_add_epi16(_mm256_mullo_epi16(row, splat16(kForwardColumns)), column), read_cells);
    const __m256i cp = _mm256_and_si256(Lookup::cells16(table, index), read_cells);
    // A single byte is itself, or the substitute (0x80, 0xFF).
    const __m256i values = _mm256_blendv_epi8(v, _mm256_set1_epi8(static_cast<char>(sub)), v);
    if constexpr (on_error == OnError::stop) {
        const __m256i unmapped = _mm256_and_si256(any_lead, _mm256_cmpeq_epi16(cp, _mm256_setzero_si256()));
        if (_mm256_movemask_epi8(_mm256_or_si256(unmapped, _mm256_and_si256(single_bytes, v))) != 0)
            return nullptr;
    }
    // Low byte: what a slot without a code point writes (the byte at 2k + 1;
    // the substitute for an unmapped pair); high byte: the byte at 2k.
    const __m256i bytes = _mm256_or_si256(
        _mm256_blendv_epi8(_mm256_srli_epi16(values, 8), _mm256_set1_epi16(sub), any_lead),
        _mm256_slli_epi16(values, 8));
    // Lengths: the byte at 2k, then 1 to 3 for a pair, 1 for a byte at 2k + 1.
    const __m256i small = _mm256_cmpeq_epi16(_mm256_srli_epi16(cp, 7), _mm256_setzero_si256());
    const __m256i short2 = _mm256_cmpeq_epi16(_mm256_srli_epi16(cp, 11), _mm256_setzero_si256());
    const __m256i length = _mm256_sub_epi16(
        _mm256_sub_epi16(_mm256_setzero_si256(), _mm256_or_si256(any_lead, odd_single)),
        _mm256_add_epi16(_mm256_add_epi16(pre, _mm256_andnot_si256(small, splat16(-1))),
                         _mm256_andnot_si256(short2, splat16(-1))));
    // Group codes: pairs of lanes, then fours; [g0 g1 g0 g1 | g2 g3 g2 g3].
    const __m256i twos = _mm256_madd_epi16(length, _mm256_set1_epi32(1 | 5 << 16));
    const __m256i fours = _mm256_madd_epi16(_mm256_packus_epi32(twos, twos), _mm256_set1_epi32(1 | 25 << 16));
    const auto codes_low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm256_castsi256_si128(fours)));
    const auto codes_high = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm256_extracti128_si256(fours, 1)));
    const __m256i low_lanes = slot_lanes(_mm256_castsi256_si128(cp), _mm256_castsi256_si128(bytes),
                                         _mm256_castsi256_si128(pre));
    const __m256i high_lanes =
        slot_lanes(_mm256_extracti128_si256(cp, 1), _mm256_extracti128_si256(bytes, 1),
                   _mm256_extracti128_si256(pre, 1));
    const __m128i groups[4] = {_mm256_castsi256_si128(low_lanes), _mm256_extracti128_si256(low_lanes, 1),
                               _mm256_castsi256_si128(high_lanes), _mm256_extracti128_si256(high_lanes, 1)};
    const unsigned code[4] = {static_cast<unsigned>(codes_low & 0xFFFF),
                              static_cast<unsigned>(codes_low >> 32 & 0xFFFF),
                              static_cast<unsigned>(codes_high & 0xFFFF),
                              static_cast<unsigned>(codes_high >> 32 & 0xFFFF)};
    // Each group straight to its place, exactly: a reload of the groups
    // from a scratch buffer waits for their stores (no forwarding from
    // several stores), which cost more than the exact stores.
#pragma GCC unroll 4
    for (int g = 0; g < 4; ++g) {
        const __m128i packed = _mm_shuffle_epi8(
            groups[g], _mm_load_si128(reinterpret_cast<const __m128i*>(kSlotPack.shuffle[code[g]])));
        const unsigned length = kSlotPack.length[code[g]];
        put_exact(out, packed, length);
        out += length;
    }
    return out;
}

CJK_AVX2_INLINE std::uint32_t byte_mask(__m256i v) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
}

CJK_AVX2_INLINE __m256i bytes_equal(__m256i v, uchar b) {
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(b)));
}

// The kernel's layer of the block loops (generic/decode_blocks.h), one
// per way of reading the table.
template <class Lookup>
struct Avx2Layer {
    using Block = __m256i;
    using Bytes = __m256i; // 0xFF per flagged byte
    using Mask = std::uint32_t;
    static constexpr std::ptrdiff_t kBlock = 32;
    // A block writes at most 3 bytes per pair, 16 pairs.
    static constexpr std::ptrdiff_t kBlockRoom = 48;
    static constexpr std::ptrdiff_t kSmallestPlainCall = Lookup::kSmallestPlainCall;
    static_assert(kSmallestPlainCall > kBlock); // a block and the byte after it
    static constexpr bool kAllPairsPath = true;
    // A block that is not all 7-bit goes on in the baseline's plain path
    // (pair loop, Korean windows) for up to this many bytes, and a block
    // of pairs only too with register look-ups; a GB section's pairs go
    // out through the pair forms.  Both measured fewer instructions a
    // byte than the lanes, gathers or not, on every text (each form one
    // load, where a lane takes a look-up and the UTF-8 arithmetic).
    static constexpr std::ptrdiff_t kBaselineStretch = 4096;
    static constexpr bool kPairsInBaseline = Lookup::kPairsInBaseline;
    static constexpr bool kSectionBlocks = true;
    static constexpr bool kSectionsByForms = true;

    static CJK_AVX2_INLINE Block load(const uchar* read) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(read));
    }
    static CJK_AVX2_INLINE Mask high_bits(Block v) { return byte_mask(v); }
    static CJK_AVX2_INLINE Bytes equal(Block v, uchar b) { return bytes_equal(v, b); }
    static CJK_AVX2_INLINE Bytes equal_high_set(Block v, uchar b) {
        return bytes_equal(_mm256_or_si256(v, _mm256_set1_epi8(static_cast<char>(0x80))), b);
    }
    static CJK_AVX2_INLINE Bytes either(Bytes a, Bytes b) { return _mm256_or_si256(a, b); }
    // One movemask for flags or-ed together.
    static CJK_AVX2_INLINE Mask mask(Bytes flags) { return byte_mask(flags); }
    static CJK_AVX2_INLINE void store_block(uchar* out, Block v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
    }
    static CJK_AVX2_INLINE void copy_run(const uchar* read, Block, unsigned n, uchar* out) {
        copy_exact(read, out, n);
    }

    template <bool hz_escapes, OnError on_error>
    static CJK_AVX2_INLINE block_skeleton::Taken
    plain_block(const DecoderTables& tables, block_skeleton::PlainBlock<Avx2Layer> b,
                const uchar*& read, const uchar*, uchar*& out, uchar*, uchar sub) {
        using block_skeleton::Taken;
        const ForwardRow* const table = tables.forward;
        uchar* done = nullptr;
        if (b.all_pairs) {
            // Without a stop, and with every second byte a trail byte
            // (0x40-0xFE), the table's cells can be read as they come.
            const __m256i ff = bytes_equal(b.bytes, 0xFF);
            // Bytes that cannot be trail bytes: below 0x40, and 0xFF.
            const std::uint32_t bad_trails = byte_mask(_mm256_or_si256(
                _mm256_cmpeq_epi8(_mm256_min_epu8(b.bytes, _mm256_set1_epi8(0x3F)), b.bytes), ff));
            const std::uint32_t odd_bytes = ~kEven;
            if (b.limit == kBlock && (bad_trails & odd_bytes) == 0)
                done = try_three_byte_pairs<Lookup>(table, read, out);
            // The limit is even here: stops fall on leads only.
            if (done == nullptr)
                done = convert_pairs<Lookup, false, on_error>(table, read, b.limit / 2, sub, out);
        } else {
            const std::uint32_t below_limit = b.limit == 32 ? 0xFFFFFFFFu : (1u << b.limit) - 1;
            if constexpr (Lookup::kBySlots)
                done = convert_slots<Lookup, on_error>(table, read, b.bytes, b.leads & below_limit,
                                                       ~b.trails & ~b.leads & below_limit, sub, out);
            else
                done = convert_positions<Lookup, on_error>(table, read, b.leads & below_limit,
                                                           ~b.trails & below_limit, sub, out);
        }
        if (on_error == OnError::stop && done == nullptr)
            return Taken::none;
        out = done;
        read += b.limit;
        return Taken::limit;
    }

    template <OnError on_error>
    static CJK_AVX2_INLINE uchar* section_pairs(const ForwardRow* table, const uchar* read,
                                                int pairs, uchar sub, uchar* out) {
        return convert_pairs<Lookup, true, on_error>(table, read, pairs, sub, out);
    }
};

} // namespace

const DecoderKernel kAvx2Decoder = block_skeleton::kDecoder<Avx2Layer<GatherLookup>>;
const DecoderKernel kAvx2RegisterDecoder = block_skeleton::kDecoder<Avx2Layer<RegisterLookup>>;

} // namespace cjk

#endif
