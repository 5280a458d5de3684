// The decoder's NEON kernel, for aarch64: 32 source bytes per step.
//
// The block loop.  Entry, block iteration, the runs of 7-bit bytes, the
// stops and the hand-offs to the baseline are generic/decode_blocks.h's,
// shared with the AVX kernels; this file gives it a layer (NeonLayer): a
// block is two 16-byte registers, and a mask of one bit per byte comes
// from the bytes' flags by an AND with each bit's weight and three
// pairwise additions (Advanced SIMD has no movemask).
//
// Pairs.  A block whose even bytes all lead pairs (0x81-0xFE), as in most
// CJK text, and a GB section's pairs, are converted here, up to sixteen
// pairs at a time, whatever their second bytes are (a pair always takes
// the byte after its lead).  A de-interleaving load puts the lead bytes in
// one register and the second bytes in another; the cells' indexes are
// made in 16-bit lanes, a second byte outside 0x40-0xFE giving index 0 and
// its lane cleared after the load; the table entries are read by scalar
// loads (Advanced SIMD has no gather).  When all are three-byte
// characters, their lead, middle and last bytes are made in three byte
// registers and written by one interleaving store (through a buffer when
// fewer than sixteen); otherwise the entries are written one by one as the
// core writes them (the substitute for an entry of 0).
//
// Any other block (pairs among 7-bit bytes, a stray 0x80 or 0xFF) goes to
// the baseline's loop, bounded to the block's limit; where that loop stops
// short (in front of a stray byte, or in the stopping mode of no
// character), the call ends there.
//
// Every store is exact, so no byte of the destination beyond the output
// is touched.
#include "kernels/neon.h"

#if CJK_NEON_KERNELS

#include <arm_neon.h>

#include <bit>
#include <cstddef>
#include <cstdint>

#include "hz.h"
#include "kernels/ascii_run.h"
#include "kernels/block_decoding.h"
#include "utf8.h"

#define CJK_NEON_INLINE inline __attribute__((always_inline))

// Advanced SIMD is every aarch64 processor's: no target of its own.
#define CJK_BLOCK_TARGET
#include "kernels/generic/decode_blocks.h"

namespace cjk {
namespace {

using block_decoding::Path;

CJK_NEON_INLINE uint8x16_t splat(std::uint8_t b) { return vdupq_n_u8(b); }

// 0xFF in each byte with the high bit set.
CJK_NEON_INLINE uint8x16_t high_bit_set(uint8x16_t v) { return vcltzq_s8(vreinterpretq_s8_u8(v)); }

// Copies n bytes, n at most 48, in at most three overlapping copies:
// nothing beyond the n bytes is written.
CJK_NEON_INLINE void copy_exact(const uchar* from, uchar* to, std::size_t n) {
    if (n > 32) {
        vst1q_u8(to, vld1q_u8(from));
        vst1q_u8(to + 16, vld1q_u8(from + 16));
        vst1q_u8(to + n - 16, vld1q_u8(from + n - 16));
    } else if (n >= 16) {
        vst1q_u8(to, vld1q_u8(from));
        vst1q_u8(to + n - 16, vld1q_u8(from + n - 16));
    } else {
        copy_short(from, to, n);
    }
}

// The table entries of eight cells.  The cells go to general registers
// four at a time and the entries come back four to a register, so that
// the loads do not queue behind one chain of lane inserts.
CJK_NEON_INLINE std::uint64_t lookup_four(const std::uint16_t* entries, std::uint64_t cells) {
    return std::uint64_t{entries[cells & 0xFFFF]} |
           std::uint64_t{entries[cells >> 16 & 0xFFFF]} << 16 |
           std::uint64_t{entries[cells >> 32 & 0xFFFF]} << 32 |
           std::uint64_t{entries[cells >> 48]} << 48;
}

CJK_NEON_INLINE uint16x8_t lookup_eight(const std::uint16_t* entries, uint16x8_t cells) {
    const uint64x2_t packed = vreinterpretq_u64_u16(cells);
    return vreinterpretq_u16_u64(
        vcombine_u64(vcreate_u64(lookup_four(entries, vgetq_lane_u64(packed, 0))),
                     vcreate_u64(lookup_four(entries, vgetq_lane_u64(packed, 1)))));
}

// `pairs` pairs (1 to 16) at `read` (lead bytes at even offsets; 32 bytes
// readable) written at `out`; returns the position after them.  In a GB
// section both bytes of a pair are read with the high bit set.  In the
// stopping mode, when one of them is no character, nothing is written and
// null returned: the baseline stops in front of it.
template <bool section, OnError on_error>
CJK_NEON_INLINE uchar* convert_pairs(const ForwardRow* table, const uchar* read, int pairs,
                                     uchar sub, uchar* out) {
    const uint8x16x2_t bytes = vld2q_u8(read);
    uint8x16_t leads = bytes.val[0];
    uint8x16_t trails = bytes.val[1];
    if constexpr (section) {
        leads = vorrq_u8(leads, splat(0x80));
        trails = vorrq_u8(trails, splat(0x80));
    }
    const uint8x16_t rows = vsubq_u8(leads, splat(kLeadFirst));
    const uint8x16_t columns = vsubq_u8(trails, splat(kTrailFirst));
    const uint8x16_t in_table = vandq_u8(vcltq_u8(rows, splat(kForwardRows)),
                                         vcltq_u8(columns, splat(kForwardColumns)));
    // row * 191 + column in 16-bit lanes; a lane outside the table reads
    // cell 0 and is cleared below.
    const uint8x16_t r = vandq_u8(rows, in_table);
    const uint8x16_t c = vandq_u8(columns, in_table);
    const uint16x8_t first_cells =
        vmlal_u8(vmovl_u8(vget_low_u8(c)), vget_low_u8(r), vdup_n_u8(kForwardColumns));
    const uint16x8_t second_cells = vmlal_high_u8(vmovl_high_u8(c), r, splat(kForwardColumns));
    const std::uint16_t* const entries = &table[0][0];
    const int8x16_t kept = vreinterpretq_s8_u8(in_table);
    const uint16x8_t low = vandq_u16(lookup_eight(entries, first_cells),
                                     vreinterpretq_u16_s16(vmovl_s8(vget_low_s8(kept))));
    const uint16x8_t high = vandq_u16(lookup_eight(entries, second_cells),
                                      vreinterpretq_u16_s16(vmovl_high_s8(kept)));
    // The tests below see the lanes past the pairs as 0xFFFF.
    const uint16x8_t lane = {0, 1, 2, 3, 4, 5, 6, 7};
    const uint16x8_t count = vdupq_n_u16(static_cast<std::uint16_t>(pairs));
    const uint16x8_t least = vminq_u16(vorrq_u16(low, vcgeq_u16(lane, count)),
                                       vorrq_u16(high, vcgeq_u16(vaddq_u16(lane, vdupq_n_u16(8)), count)));
    const auto n = static_cast<std::size_t>(pairs);
    if (vminvq_u16(least) >= 0x800) {
        // 1110xxxx 10xxxxxx 10xxxxxx from the code points' high and low bytes.
        const uint8x16_t hi = vuzp2q_u8(vreinterpretq_u8_u16(low), vreinterpretq_u8_u16(high));
        const uint8x16_t lo = vuzp1q_u8(vreinterpretq_u8_u16(low), vreinterpretq_u8_u16(high));
        const uint8x16x3_t forms{{
            vorrq_u8(vshrq_n_u8(hi, 4), splat(0xE0)),
            vorrq_u8(vandq_u8(vsriq_n_u8(vshlq_n_u8(hi, 2), lo, 6), splat(0x3F)), splat(0x80)),
            vorrq_u8(vandq_u8(lo, splat(0x3F)), splat(0x80)),
        }};
        if (n == 16) {
            vst3q_u8(out, forms);
        } else {
            uchar written[48];
            vst3q_u8(written, forms);
            copy_exact(written, out, 3 * n);
        }
        return out + 3 * n;
    }
    if constexpr (on_error == OnError::stop)
        if (vminvq_u16(least) == 0)
            return nullptr;
    alignas(16) std::uint16_t code_points[16];
    vst1q_u16(code_points, low);
    vst1q_u16(code_points + 8, high);
    for (std::size_t i = 0; i < n; ++i)
        out = put_pair(code_points[i], out, sub);
    return out;
}

// 32-bit masks of two registers of 0x00/0xFF bytes, byte i at bit i.
CJK_NEON_INLINE std::uint32_t bit_mask(uint8x16_t first, uint8x16_t second) {
    const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    uint8x16_t sums = vpaddq_u8(vandq_u8(first, weights), vandq_u8(second, weights));
    sums = vpaddq_u8(sums, sums);
    sums = vpaddq_u8(sums, sums);
    return vgetq_lane_u32(vreinterpretq_u32_u8(sums), 0);
}

// The kernel's layer of the block loops (generic/decode_blocks.h).
struct NeonLayer {
    // Two registers a block; a byte's flag is 0xFF in a register of each half.
    using Block = uint8x16x2_t;
    using Bytes = Block;
    using Mask = std::uint32_t;
    static constexpr std::ptrdiff_t kBlock = 32;
    // Blocks of pairs and a section's pairs go through convert_pairs,
    // sixteen pairs of at most 3 bytes; a plain call takes a block and the
    // byte after it.
    static constexpr bool kAllPairsPath = true, kSectionBlocks = true;
    static constexpr std::ptrdiff_t kBlockRoom = 3 * kBlock / 2, kSmallestPlainCall = kBlock + 1;

    static CJK_NEON_INLINE Block load(const uchar* read) {
        return {{vld1q_u8(read), vld1q_u8(read + 16)}};
    }
    static CJK_NEON_INLINE Mask high_bits(Block v) {
        return bit_mask(high_bit_set(v.val[0]), high_bit_set(v.val[1]));
    }
    static CJK_NEON_INLINE Bytes equal(Block v, uchar b) {
        return {{vceqq_u8(v.val[0], splat(b)), vceqq_u8(v.val[1], splat(b))}};
    }
    static CJK_NEON_INLINE Bytes equal_high_set(Block v, uchar b) {
        return equal({{vorrq_u8(v.val[0], splat(0x80)), vorrq_u8(v.val[1], splat(0x80))}}, b);
    }
    static CJK_NEON_INLINE Bytes either(Bytes a, Bytes b) {
        return {{vorrq_u8(a.val[0], b.val[0]), vorrq_u8(a.val[1], b.val[1])}};
    }
    static CJK_NEON_INLINE Mask mask(Bytes flags) { return bit_mask(flags.val[0], flags.val[1]); }
    static CJK_NEON_INLINE void store_block(uchar* out, Block v) {
        vst1q_u8(out, v.val[0]);
        vst1q_u8(out + 16, v.val[1]);
    }
    static CJK_NEON_INLINE void copy_run(const uchar* read, Block, unsigned n, uchar* out) {
        copy_exact(read, out, n);
    }

    template <bool hz_escapes, OnError on_error>
    static CJK_NEON_INLINE block_skeleton::Taken
    plain_block(const DecoderTables& tables, block_skeleton::PlainBlock<NeonLayer> b,
                const uchar*& read, const uchar*, uchar*& out, uchar* out_end, uchar sub) {
        using block_skeleton::Taken;
        if (b.all_pairs) {
            // The limit is even here: stops fall on leads only.
            uchar* const done =
                convert_pairs<false, on_error>(tables.forward, read, b.limit / 2, sub, out);
            if (on_error == OnError::stop && done == nullptr)
                return Taken::none;
            out = done;
            read += b.limit;
            return Taken::limit;
        }
        Cursor block{read, read + b.limit, out, out_end};
        block_decoding::baseline_path<hz_escapes ? Path::plain_hz : Path::plain, on_error>(
            tables, block, sub);
        const bool whole = block.read == read + b.limit;
        read = block.read;
        out = block.out;
        return whole ? Taken::limit : Taken::none;
    }

    template <OnError on_error>
    static CJK_NEON_INLINE uchar* section_pairs(const ForwardRow* table, const uchar* read,
                                                int pairs, uchar sub, uchar* out) {
        return convert_pairs<true, on_error>(table, read, pairs, sub, out);
    }
};

} // namespace

const DecoderKernel kNeonDecoder = block_skeleton::kDecoder<NeonLayer>;

} // namespace cjk

#endif
