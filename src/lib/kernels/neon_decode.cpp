// The decoder's NEON kernel, for aarch64: 32 source bytes per step.
//
// Plain text.  A block of 32 bytes starts at a character boundary.  Two
// kinds of block go whole through the vector unit:
// - no byte with the high bit set (and, with the HZ escapes on, no '~'):
//   the block is stored as it is, and a run of 16 such bytes or more in
//   front of anything else likewise, up to where it ends;
// - a lead byte (0x81-0xFE) at every even offset: the block is then sixteen
//   pairs, whatever their second bytes are (a pair always takes the byte
//   after its lead).  A de-interleaving load puts the lead bytes in one
//   register and the second bytes in another; the cells' indexes are made
//   in 16-bit lanes, a second byte outside 0x40-0xFE giving index 0 and its
//   lane cleared after the load; the sixteen table entries are read by
//   scalar loads (Advanced SIMD has no gather).  When all sixteen are
//   three-byte characters, as in most CJK text, their lead, middle and
//   last bytes are made in three byte registers and written as 48 bytes by
//   one interleaving store; otherwise the entries are written one by one
//   as the core writes them (the substitute for an entry of 0).
// Any other block (pairs among 7-bit bytes, a stray 0x80 or 0xFF, a '~')
// goes to the baseline kernel's loop, bounded to the block; where that
// loop takes nothing, the byte is the core's and the call ends.
//
// Inside a GB section every two bytes are a pair, read with the high bit
// set, up to a '~' or a line end at an even offset: a block of sixteen
// pairs without one is converted as above, and the baseline path takes the
// pairs in front of the first one.
//
// The last 31 bytes of the source and the last 47 bytes of room go to the
// baseline paths.  Every store is exact, so no byte of the destination
// beyond the output is touched.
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

namespace cjk {
namespace {

using block_decoding::Path;

constexpr std::ptrdiff_t kBlock = 32;
// Sixteen pairs write at most 3 bytes each.
constexpr std::ptrdiff_t kBlockRoom = 48;
// A shorter run of 7-bit bytes in front of a block's first other byte is
// left to the baseline loop with the rest of the block.
constexpr int kShortest = 16;

CJK_NEON_INLINE uint8x16_t splat(std::uint8_t b) { return vdupq_n_u8(b); }

// 0xFF in each byte with the high bit set.
CJK_NEON_INLINE uint8x16_t high_bit_set(uint8x16_t v) { return vcltzq_s8(vreinterpretq_s8_u8(v)); }

// 0xFF in each byte that leads a pair (0x81-0xFE).
CJK_NEON_INLINE uint8x16_t leads_pair(uint8x16_t v) {
    return vcltq_u8(vsubq_u8(v, splat(kLeadFirst)), splat(kForwardRows));
}

// The offset of the first 0xFF byte of a register of 0x00/0xFF bytes, or
// 16: the narrowing shift keeps four bits of each byte, in order.
CJK_NEON_INLINE int first_set(uint8x16_t flags) {
    const std::uint64_t nibbles =
        vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(flags), 4)), 0);
    return nibbles == 0 ? 16 : std::countr_zero(nibbles) / 4;
}

// Copies n bytes, n below 32, in at most two overlapping copies: nothing
// beyond the n bytes is written.
CJK_NEON_INLINE void copy_exact(const uchar* from, uchar* to, std::size_t n) {
    if (n >= 16) {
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

// Sixteen pairs at `read` (lead bytes at even offsets) written at `out`;
// returns the position after them.  In a GB section both bytes of a pair
// are read with the high bit set.  In the stopping mode, when one of them
// is no character, nothing is written and null returned: the baseline
// stops in front of it.
template <bool section, OnError on_error>
CJK_NEON_INLINE uchar* convert_sixteen_pairs(const ForwardRow* table, const uchar* read, uchar sub,
                                             uchar* out) {
    const uint8x16x2_t pairs = vld2q_u8(read);
    uint8x16_t leads = pairs.val[0];
    uint8x16_t trails = pairs.val[1];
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
    if (vminvq_u16(vminq_u16(low, high)) >= 0x800) {
        // 1110xxxx 10xxxxxx 10xxxxxx from the code points' high and low bytes.
        const uint8x16_t hi = vuzp2q_u8(vreinterpretq_u8_u16(low), vreinterpretq_u8_u16(high));
        const uint8x16_t lo = vuzp1q_u8(vreinterpretq_u8_u16(low), vreinterpretq_u8_u16(high));
        const uint8x16x3_t forms{{
            vorrq_u8(vshrq_n_u8(hi, 4), splat(0xE0)),
            vorrq_u8(vandq_u8(vsriq_n_u8(vshlq_n_u8(hi, 2), lo, 6), splat(0x3F)), splat(0x80)),
            vorrq_u8(vandq_u8(lo, splat(0x3F)), splat(0x80)),
        }};
        vst3q_u8(out, forms);
        return out + 48;
    }
    if constexpr (on_error == OnError::stop)
        if (vminvq_u16(vminq_u16(low, high)) == 0)
            return nullptr;
    alignas(16) std::uint16_t code_points[16];
    vst1q_u16(code_points, low);
    vst1q_u16(code_points + 8, high);
    for (const std::uint16_t code_point : code_points)
        out = put_pair(code_point, out, sub);
    return out;
}

// Plain text, with or without the HZ escapes.
template <bool hz_escapes, OnError on_error>
__attribute__((noinline)) void decode_plain_blocks(const DecoderTables& tables, Cursor& cursor,
                                                   uchar sub) {
    const ForwardRow* const table = tables.forward;
    constexpr Path path = hz_escapes ? Path::plain_hz : Path::plain;
    // Local copies: stores through `out` could alias the cursor.
    const uchar* read = cursor.read;
    const uchar* const read_end = cursor.read_end;
    uchar* out = cursor.out;
    uchar* const out_end = cursor.out_end;
    // Where the baseline path that takes the tail stops: before a byte for
    // the core, once one is met.
    const uchar* tail_end = read_end;
    while (read_end - read >= kBlock && out_end - out >= kBlockRoom) {
        const uint8x16_t first = vld1q_u8(read);
        const uint8x16_t second = vld1q_u8(read + 16);
        uint8x16_t first_stops = high_bit_set(first);
        uint8x16_t second_stops = high_bit_set(second);
        if constexpr (hz_escapes) {
            first_stops = vorrq_u8(first_stops, vceqq_u8(first, splat(kHzEscape)));
            second_stops = vorrq_u8(second_stops, vceqq_u8(second, splat(kHzEscape)));
        }
        int ascii = first_set(first_stops);
        if (ascii == 16)
            ascii += first_set(second_stops);
        if (ascii == kBlock) {
            vst1q_u8(out, first);
            vst1q_u8(out + 16, second);
            read += kBlock;
            out += kBlock;
            continue;
        }
        if (ascii >= kShortest) {
            copy_exact(read, out, static_cast<std::size_t>(ascii));
            read += ascii;
            out += ascii;
            continue;
        }
        if (vminvq_u8(leads_pair(vuzp1q_u8(first, second))) == 0xFF) {
            if (uchar* done = convert_sixteen_pairs<false, on_error>(table, read, sub, out)) {
                out = done;
                read += kBlock;
                continue;
            }
        }
        Cursor block{read, read + kBlock, out, out_end};
        block_decoding::baseline_path<path, on_error>(tables, block, sub);
        if (block.read == read) {
            tail_end = read; // the core's
            break;
        }
        read = block.read;
        out = block.out;
    }
    block_decoding::finish_in_baseline<path, on_error>(tables, cursor, read, tail_end, out, sub);
}

// Inside a GB section: pairs at every even offset, up to a '~' or a line
// end there.
template <OnError on_error>
__attribute__((noinline)) void decode_section_blocks(const DecoderTables& tables, Cursor& cursor,
                                                     uchar sub) {
    const ForwardRow* const table = tables.forward;
    const uchar* read = cursor.read;
    const uchar* const read_end = cursor.read_end;
    uchar* out = cursor.out;
    uchar* const out_end = cursor.out_end;
    const uchar* tail_end = read_end; // as in decode_plain_blocks
    while (read_end - read >= kBlock && out_end - out >= kBlockRoom) {
        const uint8x16_t leads = vuzp1q_u8(vld1q_u8(read), vld1q_u8(read + 16));
        const uint8x16_t ends = vorrq_u8(vceqq_u8(leads, splat(kHzEscape)),
                                         vorrq_u8(vceqq_u8(leads, splat('\n')),
                                                  vceqq_u8(leads, splat('\r'))));
        if (vmaxvq_u8(ends) != 0) {
            tail_end = read + 2 * first_set(ends);
            break;
        }
        uchar* done = convert_sixteen_pairs<true, on_error>(table, read, sub, out);
        if (done == nullptr) {
            tail_end = read_end; // the baseline stops in front of it
            break;
        }
        out = done;
        read += kBlock;
    }
    block_decoding::finish_in_baseline<Path::section, on_error>(tables, cursor, read, tail_end, out,
                                                                sub);
}

template <OnError on_error>
constexpr DecoderPaths neon_paths() {
    using block_decoding::blocks_or_baseline;
    return {
        blocks_or_baseline<Path::plain, on_error, kBlock, kBlockRoom,
                           decode_plain_blocks<false, on_error>>,
        blocks_or_baseline<Path::plain_hz, on_error, kBlock, kBlockRoom,
                           decode_plain_blocks<true, on_error>>,
        blocks_or_baseline<Path::section, on_error, kBlock, kBlockRoom,
                           decode_section_blocks<on_error>>,
        block_decoding::hz_by_turns<
            blocks_or_baseline<Path::plain_hz, on_error, kBlock, kBlockRoom,
                               decode_plain_blocks<true, on_error>>,
            blocks_or_baseline<Path::section, on_error, kBlock, kBlockRoom,
                               decode_section_blocks<on_error>>>,
    };
}

} // namespace

const DecoderKernel kNeonDecoder{neon_paths<OnError::substitute>(), neon_paths<OnError::stop>()};

} // namespace cjk

#endif
