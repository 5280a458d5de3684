// The decoder's AVX-512 kernel (BW, VL, VBMI, VBMI2): 64 source bytes per
// step.
//
// Classification.  As in the AVX2 kernel: a block starts at a character
// boundary, its lead candidates (0x81-0xFE) form runs, and the pairs begin
// at even offsets inside each run (lead_runs.h); a lead in the block's last
// byte is left to the next block.  A run of 7-bit bytes is written as it is.
//
// Conversion of plain text, 32 positions at a time in 16-bit lanes.  The
// pairs' table indexes (at most 16 of 32 positions, as pairs are never
// adjacent) are packed by vpcompressw and read by one 16-lane gather (only
// pairs with a trail byte 0x40-0xFE are read; the others stay 0 and become
// the substitute), then spread back to their lanes.  Each lane's UTF-8 is
// made as a two-byte head (the whole form below U+0800, or the one byte of
// a 7-bit byte or a substitute) and a one-byte tail; vpermt2b spreads them
// to three slots per position, and vpcompressb keeps the slots of each
// lane's length (none for the second byte of a pair).  Masked stores write
// exactly those bytes.  In a GB section every byte pairs: the lanes are the
// pairs, 32 per block, read by two gathers and packed the same way.
//
// What the core keeps.  The kernel stops in front of a '~' with the HZ
// escapes on, a '~' or line end in a GB section, and the pair 0xFE 0xFE
// (the table's last cell, whose 4-byte gather would read 2 bytes past the
// table's cells: the padding after them keeps it inside the table anyway,
// the stop keeps it off a copy without padding); the core's steps take
// those.  The last block's
// worth of the source, and small calls, go to the baseline fast paths
// directly (through the AVX2 kernel, short calls would pay for two).
//
// The block loop (entry, runs of 7-bit bytes, stops, hand-offs to the
// baseline) is generic/decode_blocks.h's, shared with the AVX2 kernel;
// this file is its layer (Avx512Layer): masks, masked stores, and the
// conversion of a block described here.
//
// The stopping mode.  As in the AVX2 kernel: a block with a lane that would
// be the substitute, found after its gathers, is not written but left to
// the baseline paths, which stop in front of it.
#include "kernels/avx_decoders.h"

#if defined(__x86_64__)

// GCC 12's AVX-512 intrinsics leave a register undefined on purpose where
// every lane is then set, which -Wmaybe-uninitialized reports (GCC bug
// 105593); nothing here reads an undefined lane.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#if defined(CJK_AVX512_EMULATION)
#include "avx512_emulation.h" // the test build for processors without AVX-512
#else
#include <immintrin.h>
#endif

#include <bit>
#include <cstddef>
#include <cstdint>

#include "hz.h"
#include "kernels/baseline.h"
#include "kernels/lead_runs.h"

#if defined(CJK_AVX512_EMULATION)
#define CJK_AVX512 __attribute__((target(CJK_AVX512_EMULATION_ISA ",bmi,bmi2,popcnt")))
#else
#define CJK_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,avx2,bmi,bmi2,popcnt")))
#endif
// The helpers go into the kernel's loops, their constants hoisted out.
#define CJK_AVX512_INLINE CJK_AVX512 inline __attribute__((always_inline))

#define CJK_BLOCK_TARGET CJK_AVX512
#include "kernels/generic/decode_blocks.h"

namespace cjk {
namespace {


// Byte tables of the 16-bit path below: for each half h (0, 1) of 32
// positions' 16-bit lanes, three output slots per position i of that half
// (i from 0 to 15): the lane's two "head" bytes and its "tail" byte, as
// vpermt2b picks them from (head, tail); and the byte of each slot's
// length, with the slot's rank in its position (kept when the length is
// above it).
struct SlotTables {
    std::uint8_t from[2][64];
    std::uint8_t length_of[2][64];
    std::uint8_t rank[64];
};

constexpr SlotTables make_slot_tables() {
    SlotTables t{};
    for (int h = 0; h < 2; ++h)
        for (int slot = 0; slot < 64; ++slot) {
            const int i = slot / 3, j = slot % 3;
            const int lane = i < 16 ? 16 * h + i : 16 * h; // slots 48-63 unused
            t.from[h][slot] = static_cast<std::uint8_t>(j < 2 ? 2 * lane + j : 64 + 2 * lane);
            t.length_of[h][slot] = static_cast<std::uint8_t>(2 * lane);
            t.rank[slot] = static_cast<std::uint8_t>(slot < 48 ? j : 3); // never kept
        }
    return t;
}

constexpr SlotTables kSlots = make_slot_tables();

// Thirty-two 16-bit lanes turned into UTF-8 and written at `out`: their
// code points (0 for none), the byte written by a lane without one, and the
// lanes that write anything.  Each lane's form is made as a two-byte head
// (the whole form below U+0800, or the lane's one byte) and a one-byte
// tail, spread to three slots per lane by vpermt2b; vpcompressb keeps the
// slots of each lane's length.  Returns the position after the output.
CJK_AVX512_INLINE uchar* put_lanes(uchar* out, __m512i cp, __m512i one_byte, __mmask32 written) {
    const __m512i rank = _mm512_loadu_si512(kSlots.rank);
    __m512i head = _mm512_mask_mov_epi16(cp, _mm512_cmpeq_epi16_mask(cp, _mm512_setzero_si512()), one_byte);
    const __mmask32 multi = _mm512_cmpgt_epu16_mask(cp, _mm512_set1_epi16(0x7F));
    const __mmask32 long3 = _mm512_cmpgt_epu16_mask(cp, _mm512_set1_epi16(0x7FF));
    // 110xxxxx 10xxxxxx, and the head of 1110xxxx 10xxxxxx 10xxxxxx.
    const __m512i two = _mm512_or_si512(
        _mm512_or_si512(_mm512_srli_epi16(cp, 6),
                        _mm512_and_si512(_mm512_slli_epi16(cp, 8), _mm512_set1_epi16(0x3F00))),
        _mm512_set1_epi16(static_cast<short>(0x80C0)));
    const __m512i three = _mm512_or_si512(
        _mm512_or_si512(_mm512_srli_epi16(cp, 12),
                        _mm512_and_si512(_mm512_slli_epi16(cp, 2), _mm512_set1_epi16(0x3F00))),
        _mm512_set1_epi16(static_cast<short>(0x80E0)));
    head = _mm512_mask_mov_epi16(head, multi, two);
    head = _mm512_mask_mov_epi16(head, long3, three);
    const __m512i tail =
        _mm512_or_si512(_mm512_and_si512(cp, _mm512_set1_epi16(0x3F)), _mm512_set1_epi16(0x80));
    __m512i length = _mm512_maskz_mov_epi16(written, _mm512_set1_epi16(1));
    length = _mm512_mask_add_epi16(length, multi, length, _mm512_set1_epi16(1));
    length = _mm512_mask_add_epi16(length, long3, length, _mm512_set1_epi16(1));
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
        if (h == 1 && (written >> 16) == 0)
            break; // a short stretch: nothing in the second half
        const __m512i slots =
            _mm512_permutex2var_epi8(head, _mm512_loadu_si512(kSlots.from[h]), tail);
        const __mmask64 keep = _mm512_cmpgt_epu8_mask(
            _mm512_permutexvar_epi8(_mm512_loadu_si512(kSlots.length_of[h]), length), rank);
        const auto n = static_cast<unsigned>(std::popcount(keep));
        _mm512_mask_storeu_epi8(out, _bzhi_u64(~std::uint64_t{0}, n),
                                _mm512_maskz_compress_epi8(keep, slots));
        out += n;
    }
    return out;
}

// The lanes of half `half` (32 positions) of a plain block: the code
// points of its leads, the byte that a lane without one writes, the lanes
// that write anything, and those whose first byte has the high bit set.
struct HalfLanes {
    __m512i cp, one_byte;
    __mmask32 written, high_first;
};

// One half's positions before their table entries: each position's first
// byte and its table index as 16-bit lanes, and the lanes whose pair is
// read (a lead's row is always in the table; its second byte must be a
// trail byte, 0x40-0xFE).
struct HalfIndex {
    __m512i first, index;
    __mmask32 pairs;
};

CJK_AVX512_INLINE HalfIndex half_index(__m512i block, __m512i next, std::uint64_t leads,
                                       int half) {
    const __m512i first = _mm512_cvtepu8_epi16(
        half ? _mm512_extracti64x4_epi64(block, 1) : _mm512_castsi512_si256(block));
    const __m512i second = _mm512_cvtepu8_epi16(
        half ? _mm512_extracti64x4_epi64(next, 1) : _mm512_castsi512_si256(next));
    const __mmask32 pairs =
        static_cast<__mmask32>(leads >> (32 * half)) &
        _mm512_cmplt_epu16_mask(_mm512_sub_epi16(second, _mm512_set1_epi16(kTrailFirst)),
                                _mm512_set1_epi16(kForwardColumns));
    const __m512i index = _mm512_sub_epi16(
        _mm512_add_epi16(_mm512_mullo_epi16(first, _mm512_set1_epi16(kForwardColumns)), second),
        _mm512_set1_epi16(kLeadFirst * kForwardColumns + kTrailFirst));
    return {first, index, pairs};
}

// The table entries of the first `count` (at most 16) 16-bit indexes of
// `packed`, in the low 16 words.
CJK_AVX512_INLINE __m512i gather_packed(const ForwardRow* table, __m512i packed, unsigned count) {
    const __m256i entries = _mm512_cvtepi32_epi16(_mm512_mask_i32gather_epi32(
        _mm512_setzero_si512(), static_cast<__mmask16>(_bzhi_u32(0xFFFF, count)),
        _mm512_cvtepu16_epi32(_mm512_castsi512_si256(packed)),
        reinterpret_cast<const int*>(&table[0][0]), 2));
    return _mm512_castsi256_si512(entries);
}

// The code points of both halves' pairs.  No two pairs being adjacent, a
// half holds at most 16 pairs: its indexes are packed together, read by
// one 16-lane gather and spread back.  Both gathers are issued before
// anything of the block is stored (after a store, a gather waits for it:
// the table might be what was stored to), which was measured 15-25%
// faster on CJK text than a half at a time.  (Merging two halves' few
// pairs into one gather was measured slower: the packing is a chain of
// its own.)
CJK_AVX512_INLINE void lookup_halves(const ForwardRow* table, const HalfIndex (&h)[2],
                                     __m512i (&cp)[2]) {
#pragma GCC unroll 2
    for (int half = 0; half < 2; ++half) {
        const auto n = static_cast<unsigned>(std::popcount(h[half].pairs));
        cp[half] = n == 0 ? _mm512_setzero_si512()
                          : _mm512_maskz_expand_epi16(
                                h[half].pairs,
                                gather_packed(table,
                                              _mm512_maskz_compress_epi16(h[half].pairs,
                                                                          h[half].index),
                                              n));
    }
}

CJK_AVX512_INLINE HalfLanes position_lanes(const HalfIndex& h, __m512i cp, std::uint64_t starts,
                                           uchar sub, int half) {
    const auto written = static_cast<__mmask32>(starts >> (32 * half));
    // A lane without a code point writes one byte: a 7-bit byte
    // itself, the substitute for 0x80, 0xFF and unmapped pairs.
    const __mmask32 high_first = _mm512_cmpgt_epu16_mask(h.first, _mm512_set1_epi16(0x7F));
    const __m512i one_byte = _mm512_mask_blend_epi16(high_first, h.first, _mm512_set1_epi16(sub));
    return {cp, one_byte, written, high_first};
}

// The lanes that would write the substitute: a stray byte, or a pair that
// is no character.
CJK_AVX512_INLINE __mmask32 substituted_lanes(const HalfLanes& l) {
    return l.written & l.high_first & _mm512_cmpeq_epu16_mask(l.cp, _mm512_setzero_si512());
}

// The positions of a plain block below its limit: `leads`, and the
// characters' starts `starts`.  32 positions at a time in 16-bit lanes:
// the code points of the leads by one or two 16-lane gathers, then each
// lane's UTF-8 bytes as a two-byte head (the whole form below U+0800) and
// a one-byte tail, spread to three slots per position and compressed.
// `block` and `next` are the block's bytes and those one byte further on.
// In the stopping mode, when a lane would be the substitute (a stray byte,
// a pair that is no character), its half is not written: null is returned
// for the first half, and for the second the output of the first, with
// `first_half_only` set.
template <OnError on_error>
CJK_AVX512_INLINE uchar* convert_positions(const ForwardRow* table, __m512i block, __m512i next,
                                           std::uint64_t leads, std::uint64_t starts, uchar sub,
                                           uchar* out, bool& first_half_only) {
    const HalfIndex h[2] = {half_index(block, next, leads, 0), half_index(block, next, leads, 1)};
    __m512i cp[2];
    lookup_halves(table, h, cp);
    const HalfLanes low = position_lanes(h[0], cp[0], starts, sub, 0);
    if (on_error == OnError::stop && substituted_lanes(low) != 0)
        return nullptr;
    out = put_lanes(out, low.cp, low.one_byte, low.written);
    if (static_cast<__mmask32>(starts >> 32) == 0)
        return out; // the limit lies behind
    const HalfLanes high = position_lanes(h[1], cp[1], starts, sub, 1);
    if (on_error == OnError::stop && substituted_lanes(high) != 0) {
        first_half_only = true;
        return out;
    }
    return put_lanes(out, high.cp, high.one_byte, high.written);
}

// `pairs` pairs at the start of `read` inside a GB section: every byte is
// read with its high bit set.  One 16-bit lane per pair.  In the stopping
// mode, when one is no character, nothing is written and null returned.
template <OnError on_error>
CJK_AVX512_INLINE uchar* convert_section_pairs(const ForwardRow* table, const uchar* read,
                                               int pairs, uchar sub, uchar* out) {
    const auto kept = static_cast<__mmask32>(_bzhi_u32(~0u, static_cast<unsigned>(pairs)));
    const __m512i bytes = _mm512_or_si512(_mm512_loadu_si512(read), _mm512_set1_epi8(static_cast<char>(0x80)));
    const __m512i row = _mm512_sub_epi16(_mm512_and_si512(bytes, _mm512_set1_epi16(0xFF)),
                                         _mm512_set1_epi16(kLeadFirst));
    const __m512i column = _mm512_sub_epi16(_mm512_srli_epi16(bytes, 8), _mm512_set1_epi16(kTrailFirst));
    const __mmask32 in_table = kept & _mm512_cmplt_epu16_mask(row, _mm512_set1_epi16(kForwardRows)) &
                               _mm512_cmplt_epu16_mask(column, _mm512_set1_epi16(kForwardColumns));
    const __m512i index =
        _mm512_add_epi16(_mm512_mullo_epi16(row, _mm512_set1_epi16(kForwardColumns)), column);
    __m256i entries[2];
#pragma GCC unroll 2
    for (int g = 0; g < 2; ++g) {
        const auto lanes = static_cast<__mmask16>(in_table >> (16 * g));
        entries[g] = lanes == 0 ? _mm256_setzero_si256()
                                : _mm512_cvtepi32_epi16(_mm512_mask_i32gather_epi32(
                                      _mm512_setzero_si512(), lanes,
                                      _mm512_cvtepu16_epi32(g ? _mm512_extracti64x4_epi64(index, 1)
                                                              : _mm512_castsi512_si256(index)),
                                      reinterpret_cast<const int*>(&table[0][0]), 2));
    }
    const __m512i cp = _mm512_inserti64x4(_mm512_castsi256_si512(entries[0]), entries[1], 1);
    if (on_error == OnError::stop && (kept & _mm512_cmpeq_epu16_mask(cp, _mm512_setzero_si512())) != 0)
        return nullptr;
    return put_lanes(out, cp, _mm512_set1_epi16(sub), kept);
}

CJK_AVX512_INLINE __mmask64 bytes_equal(__m512i v, uchar b) {
    return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(b)));
}

// The kernel's layer of the block loops (generic/decode_blocks.h).
struct Avx512Layer {
    using Block = __m512i;
    using Bytes = __mmask64;
    using Mask = std::uint64_t;
    static constexpr std::ptrdiff_t kBlock = 64;
    // At most 32 pairs of 3 bytes.
    static constexpr std::ptrdiff_t kBlockRoom = 96;
    // A block and the byte after it.
    static constexpr std::ptrdiff_t kSmallestPlainCall = kBlock + 1;
    // One general path: the positions (a block of pairs has no cheaper one).
    static constexpr bool kAllPairsPath = false;
    static constexpr bool kSectionBlocks = true;

    static CJK_AVX512_INLINE Block load(const uchar* read) { return _mm512_loadu_si512(read); }
    static CJK_AVX512_INLINE Mask high_bits(Block v) { return _mm512_movepi8_mask(v); }
    static CJK_AVX512_INLINE Bytes equal(Block v, uchar b) { return bytes_equal(v, b); }
    static CJK_AVX512_INLINE Bytes equal_high_set(Block v, uchar b) {
        return bytes_equal(_mm512_or_si512(v, _mm512_set1_epi8(static_cast<char>(0x80))), b);
    }
    static CJK_AVX512_INLINE Bytes either(Bytes a, Bytes b) { return a | b; }
    static CJK_AVX512_INLINE Mask mask(Bytes flags) { return flags; }
    // A whole block of 7-bit bytes, by a plain store: a masked one of 64
    // bytes costs several times more on AMD's processors (g++ finds this
    // case by itself, clang does not).
    static CJK_AVX512_INLINE void store_block(uchar* out, Block v) { _mm512_storeu_si512(out, v); }
    static CJK_AVX512_INLINE void copy_run(const uchar*, Block v, unsigned n, uchar* out) {
        _mm512_mask_storeu_epi8(out, _bzhi_u64(~std::uint64_t{0}, n), v);
    }

    template <bool hz_escapes, OnError on_error>
    static CJK_AVX512_INLINE block_skeleton::Taken
    plain_block(const DecoderTables& tables, block_skeleton::PlainBlock<Avx512Layer> b,
                const uchar*& read, const uchar*, uchar*& out, uchar*, uchar sub) {
        using block_skeleton::Taken;
        const ForwardRow* const table = tables.forward;
        const std::uint64_t below_limit =
            _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(b.limit));
        // (One load of the bytes one further on: two overlapping loads of
        // the halves are merged by some compilers into byte-by-byte code.)
        bool first_half_only = false;
        uchar* const done = convert_positions<on_error>(
            table, b.bytes, _mm512_loadu_si512(read + 1), b.leads & below_limit,
            ~b.trails & below_limit, sub, out, first_half_only);
        if (on_error == OnError::stop && (done == nullptr || first_half_only)) {
            // No character ahead: the baseline goes up to it, after what
            // was written (the characters that begin in the first half,
            // the last one's second byte perhaps in the second).
            if (first_half_only) {
                out = done;
                read += 32 + (b.leads >> 31 & 1);
            }
            return Taken::none;
        }
        out = done;
        read += b.limit;
        return Taken::limit;
    }

    template <OnError on_error>
    static CJK_AVX512_INLINE uchar* section_pairs(const ForwardRow* table, const uchar* read,
                                                  int pairs, uchar sub, uchar* out) {
        return convert_section_pairs<on_error>(table, read, pairs, sub, out);
    }
};

} // namespace

const DecoderKernel kAvx512Decoder = block_skeleton::kDecoder<Avx512Layer>;

} // namespace cjk

#endif
