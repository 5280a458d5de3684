// The block loops of the decoder's vector kernels (AVX2, AVX-512, NEON),
// written once over a per-instruction-set layer, and instantiated in each
// kernel's own file.
//
// What the loops do.  Each call of a fast path whose source holds a block
// and one byte more (in plain text: the layer's kSmallestPlainCall), and
// whose room holds a block's output, runs blocks; a smaller call goes to
// the baseline paths at once (block_decoding.h).
// In plain text a block of 7-bit bytes (and, with the HZ escapes on, no
// '~') is stored as it is, and so is a run of them in front of anything
// else when it is long enough or ends at a '~'.  A layer with a
// kBaselineStretch hands the other blocks (those not pairs only, unless
// kPairsInBaseline) to the baseline's plain path for a stretch of up to
// that many bytes, and goes on in blocks after it.  Otherwise the lead
// candidates (0x81-0xFE) give the pairs (lead_runs.h), and the block's
// stops its limit: a '~' that is no second byte with the escapes on, the
// pair 0xFE 0xFE (the table's last cell, kept off the gathers), and a lead
// in the last byte, left to the next block.  A stop close ahead leaves the
// rest to the baseline, up to that stop; otherwise the layer converts the
// block up to its limit, and a stop there ends the call (the core takes
// it); a layer that takes less (in the stopping mode, in front of no
// character; NEON's, whose mixed blocks go to the baseline loop, in front
// of a stray byte) leaves the rest up to the limit to the baseline, and
// the call ends there.  In a GB section every two bytes are a pair, up
// to a '~' or a line end at an even offset, or the pair 0xFE 0xFE /
// 0xFE 0x7E; with the HZ turns, a section that closes only to open again
// a few bytes on goes on in the loop (from the block's masks when the
// next "~{" lies in it).  What a loop leaves in front of its
// stop, and the last block's worth of the source, go on in the baseline
// paths.  In the stopping mode a block with a character that would be the
// substitute is left to the baseline up to its limit, which stops in
// front of it.
//
// What a layer provides (static members):
// - Block (a vector of kBlock bytes), Bytes (a per-byte flag vector or
//   mask), Mask (an unsigned integer of kBlock bits, bit i = byte i);
// - kBlock, kBlockRoom (the most a block writes), kSmallestPlainCall (the
//   fewest source bytes of a plain call that runs blocks, above kBlock);
// - kAllPairsPath: whether its plain conversion has a path of its own for
//   a block of pairs only (every even byte a lead candidate), which the
//   loop then tells it; kSectionBlocks: false to leave sections to the
//   baseline's section loop altogether;
// - optionally kBaselineStretch (with kPairsInBaseline) and
//   kSectionsByForms, below: where the baseline's ways cost less than the
//   layer's conversion;
// - load(read), high_bits(block), equal(block, byte), equal_high_set(block,
//   byte) (equal once the high bit is set), either(bytes, bytes),
//   mask(bytes);
// - store_block(out, block), copy_run(read, block, n, out): n < kBlock
//   7-bit bytes written exactly;
// - plain_block<hz_escapes, on_error>(tables, PlainBlock, read, read_end,
//   out, out_end, sub): a plain block converted up to its limit, `read`
//   and `out` left after what it took, and what the loop does next
//   (Taken); `tables` is the loop's local copy, which its stores cannot
//   alias.  The block comes by value: by reference, g++ -O2 kept more of
//   the AVX2 loop on the stack;
// - section_pairs<on_error>(table, read, pairs, sub, out): that many
//   section pairs written at `out`, returning the position after them, or
//   null in the stopping mode when one is no character.
//
// The including file defines CJK_BLOCK_TARGET, the target attribute of its
// layer's functions (empty for NEON, every aarch64 processor's), which the
// loops take too (they inline the layer).
// All here has internal linkage: each kernel's file has its own copy,
// compiled for its own target.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "hz.h"
#include "kernels/baseline_decode_paths.h"
#include "kernels/block_decoding.h"
#include "kernels/lead_runs.h"

#if !defined(CJK_BLOCK_TARGET)
#error "define CJK_BLOCK_TARGET (the layer's target attribute) before including decode_blocks.h"
#endif

namespace cjk::block_skeleton {
namespace {

// Below this many bytes before a stop, a plain block costs more than the
// baseline's steps.
inline constexpr int kShortest = 16;
// In a GB section a block is worth it from this many bytes: a section pair
// has no classification, and the baseline's pairs cost more each.
inline constexpr int kShortestSection = 6;

// A plain block as the loop classified it: its bytes, the leads of its
// pairs and their second bytes (bit i: byte i), its limit (the bytes it
// converts), and whether it is pairs only (with kAllPairsPath).
template <class L>
struct PlainBlock {
    typename L::Block bytes;
    typename L::Mask leads, trails;
    int limit;
    bool all_pairs;
};

// How many source bytes at most a block that is not all 7-bit goes on in
// the baseline's plain path with (0: none, the layer converts every block);
// kPairsInBaseline: a block of pairs only too.
template <class L>
inline constexpr std::ptrdiff_t kBaselineStretch = [] {
    if constexpr (requires { L::kBaselineStretch; })
        return L::kBaselineStretch;
    else
        return std::ptrdiff_t{0};
}();

// Whether a GB section's pairs between the block's stops go out through
// the baseline's pair forms (put_three) rather than the layer's
// conversion: where its look-ups cost more than one load of a form each.
template <class L>
inline constexpr bool kSectionsByForms = [] {
    if constexpr (requires { L::kSectionsByForms; })
        return L::kSectionsByForms;
    else
        return false;
}();

// `pairs` section pairs at `read` through the pair forms, with their high
// bits set as the section reads them; `read` and `out` move past each.
// False in the stopping mode at one that is no character, left in front.
// (One 4-byte store a pair, the lengths and-ed and tested once, with the
// destination saved to undo them, measured more instructions and time.)
template <OnError on_error>
[[gnu::always_inline]] inline bool section_pairs_by_forms(const PairForms& forms, const uchar*& read,
                                                          int pairs, uchar sub, uchar*& out) {
    const baseline_decoding::ByPairs lookup{&forms};
    const uchar* r = read;
    uchar* o = out;
    bool all = true;
    for (const uchar* const end = r + 2 * pairs; r != end; r += 2) {
        if (lookup.put_three(baseline_decoding::entry_at(r) | 0x8080u, o)) [[likely]]
            continue;
        if (!lookup.template put<on_error>(r[0] | 0x80, r[1] | 0x80, o, sub)) {
            all = false;
            break;
        }
    }
    read = r;
    out = o;
    return all;
}

// What a layer's plain conversion took.
enum class Taken {
    limit,   // the block up to its limit: a stop there ends the call
    none,    // not all of it: the baseline goes up to the limit, the call ends
};

template <class L, bool hz_escapes, OnError on_error>
CJK_BLOCK_TARGET void decode_plain_blocks(const DecoderTables& tables, Cursor& cursor, uchar sub) {
    using Mask = typename L::Mask;
    constexpr Mask kAll = ~Mask{0};
    constexpr auto kEven = static_cast<Mask>(kEvenBits);
    // Local copies: stores through `out` could alias the cursor and the
    // tables.
    const DecoderTables block_tables = tables;
    const uchar* read = cursor.read;
    const uchar* const read_end = cursor.read_end;
    uchar* out = cursor.out;
    uchar* const out_end = cursor.out_end;
    // Where the slower paths that take the tail must stop: a stop found
    // close ahead (they would go past some of the stops).
    const uchar* tail_end = read_end;
    // A block needs its bytes and the one after (read as the second byte
    // of a lead in its last byte, never used).
    while (read_end - read > L::kBlock && out_end - out >= L::kBlockRoom) {
        const typename L::Block v = L::load(read);
        const Mask high_bits = L::high_bits(v);
        const Mask tildes = hz_escapes ? L::mask(L::equal(v, kHzEscape)) : 0;
        if ((high_bits | tildes) == 0) {
            L::store_block(out, v);
            out += L::kBlock;
            read += L::kBlock;
            continue;
        }
        // Below kBlock: the mask is not 0.
        if (const int ascii = std::countr_zero(high_bits | tildes);
            ascii >= kShortest || (tildes >> ascii & 1)) {
            // A run of 7-bit bytes goes out as it is; up to a '~' it is
            // the last of the call.
            L::copy_run(read, v, static_cast<unsigned>(ascii), out);
            out += ascii;
            read += ascii;
            if (tildes >> ascii & 1) {
                tail_end = read;
                break;
            }
            continue;
        }
        const Mask fe = L::mask(L::equal(v, kLeadLast));
        const Mask candidates =
            high_bits & ~L::mask(L::either(L::equal(v, 0x80), L::equal(v, 0xFF)));
        const bool all_pairs = L::kAllPairsPath && (candidates & kEven) == kEven;
        if constexpr (kBaselineStretch<L> > 0) {
            // A block the layer's conversion takes no faster than the
            // baseline's pair loop (or windows) goes there for a stretch,
            // and the loop goes on after it; a stretch that takes nothing
            // (a stray byte or an unmapped pair first) leaves the block
            // to the layer.
            if (!all_pairs || L::kPairsInBaseline) {
                const uchar* const stretch_end =
                    read_end - read > kBaselineStretch<L> ? read + kBaselineStretch<L> : read_end;
                Cursor stretch{read, stretch_end, out, out_end};
                baseline_decoding::decode_plain_runs<hz_escapes, on_error>(block_tables, stretch, sub);
                if (stretch.read != read) {
                    read = stretch.read;
                    out = stretch.out;
                    continue;
                }
            }
        }
        const Mask leads = all_pairs ? kEven : static_cast<Mask>(leads_of(candidates));
        const Mask trails = static_cast<Mask>(leads << 1);
        // A lead in the last byte waits for the next block.
        const Mask whole = leads >> (L::kBlock - 1) ? kAll >> 1 : kAll;
        const Mask stops = ((tildes & ~trails) | (leads & fe & (fe >> 1))) & whole;
        const int limit = stops ? std::countr_zero(stops) : std::popcount(whole);
        if (limit < kShortest) {
            tail_end = read + limit; // a stop close ahead: not worth a block
            break;
        }
        const uchar* const start = read;
        const Taken taken = L::template plain_block<hz_escapes, on_error>(
            block_tables, PlainBlock<L>{v, leads, trails, limit, all_pairs}, read,
            read_end, out, out_end, sub);
        if (taken == Taken::none) {
            tail_end = start + limit; // the baseline goes up to it and stops short
            break;
        }
        if (stops != 0) {
            tail_end = read; // the core's
            break;
        }
    }
    // The tail goes on in smaller steps.
    block_decoding::finish_in_baseline<hz_escapes ? block_decoding::Path::plain_hz
                                                  : block_decoding::Path::plain,
                                       on_error>(tables, cursor, read, tail_end, out, sub);
}

// Inside a GB section: pairs at every even offset, up to a '~' or a line
// end there.
template <class L, OnError on_error, bool hz_turns = false>
CJK_BLOCK_TARGET void decode_section_blocks(const DecoderTables& tables, Cursor& cursor, uchar sub) {
    using Mask = typename L::Mask;
    if constexpr (!L::kSectionBlocks) {
        baseline_decoding::decode_section_pairs<on_error>(tables, cursor, sub);
        return;
    }
    const ForwardRow* const table = tables.forward;
    const PairForms* const forms = tables.forms;
    const bool by_forms = kSectionsByForms<L> && forms != nullptr;
    const uchar* read = cursor.read;
    const uchar* const read_end = cursor.read_end;
    uchar* out = cursor.out;
    uchar* const out_end = cursor.out_end;
    const uchar* tail_end = read_end; // as in decode_plain_blocks
    while (read_end - read >= L::kBlock && out_end - out >= L::kBlockRoom) {
        const typename L::Block v = L::load(read);
        const Mask tildes = L::mask(L::equal(v, kHzEscape));
        const Mask ends = tildes | L::mask(L::either(L::equal(v, '\n'), L::equal(v, '\r')));
        // The last cell: lead 0xFE, second byte 0x7E or 0xFE (kept off
        // the layer's look-ups only; the forms hold it).
        Mask stops = ends;
        if (!by_forms) {
            const Mask fe = L::mask(L::equal(v, kLeadLast));
            const Mask fe_second = L::mask(L::equal_high_set(v, kLeadLast));
            stops |= fe & (fe_second >> 1);
        }
        stops &= static_cast<Mask>(kEvenBits);
        const int limit = stops ? std::countr_zero(stops) : static_cast<int>(L::kBlock);
        if (by_forms) {
            // Any number of pairs, none too few: the baseline's loop
            // would cost as much each, and the turns stay here.
            if (!section_pairs_by_forms<on_error>(*forms, read, limit / 2, sub, out)) {
                tail_end = read; // no character: the baseline stops in front of it
                break;
            }
        } else {
            if (limit < kShortestSection) {
                tail_end = read + limit; // a stop close ahead: not worth a block
                break;
            }
            uchar* const done = L::template section_pairs<on_error>(table, read, limit / 2, sub, out);
            if (on_error == OnError::stop && done == nullptr) {
                tail_end = read + limit; // no character ahead: the baseline goes up to it
                break;
            }
            out = done;
            read += limit;
        }
        if (stops != 0) {
            // With the HZ turns, a section that closes only to open again
            // a few bytes on goes on here.
            if (hz_turns) {
                // The turn inside the block, from its masks: "~}", 7-bit
                // bytes other than '~' and "~{"; or '~' before a line end.
                // (The block's room, 48, holds its pairs and these bytes.)
                if (tildes >> limit & 1) {
                    const uchar* const at = read; // the '~', at `limit`
                    const uchar second = at[1];   // inside the block: limit < kBlock - 1
                    if (second == '\n' || second == '\r') {
                        read += 2;
                        continue;
                    }
                    const int first = limit + 2;
                    if (second == kHzClose && first < L::kBlock) {
                        const Mask next = tildes >> first;
                        const int n = next ? std::countr_zero(next) : static_cast<int>(L::kBlock);
                        if (first + n + 1 < L::kBlock && at[2 + n + 1] == kHzOpen &&
                            (L::high_bits(v) >> first & ((Mask{1} << n) - 1)) == 0 &&
                            out_end - out > n) {
                            for (int i = 0; i < n; ++i)
                                out[i] = at[2 + i];
                            out += n;
                            read += n + 4;
                            continue;
                        }
                    }
                }
                if (const std::ptrdiff_t taken =
                        block_decoding::section_goes_on(read, read_end, out, out_end)) {
                    read += taken;
                    continue;
                }
            }
            tail_end = read;
            break;
        }
    }
    block_decoding::finish_in_baseline<block_decoding::Path::section, on_error>(
        tables, cursor, read, tail_end, out, sub);
}

// HZ text, both resting states in one call: the turns between the paths
// compiled in one piece with the block loops, so that the short sections
// of real text pay no call, set-up of constants or return.
template <class L, OnError on_error>
CJK_BLOCK_TARGET __attribute__((flatten)) void decode_hz_blocks(const DecoderTables& tables,
                                                                Cursor& cursor, uchar sub,
                                                                bool& in_section) {
    using block_decoding::blocks_or_baseline;
    using block_decoding::Path;
    block_decoding::hz_by_turns<
        blocks_or_baseline<Path::plain_hz, on_error, L::kSmallestPlainCall, L::kBlockRoom,
                           decode_plain_blocks<L, true, on_error>>,
        blocks_or_baseline<Path::section, on_error, L::kBlock, L::kBlockRoom,
                           decode_section_blocks<L, on_error, true>>>(tables, cursor, sub,
                                                                      in_section);
}

// The paths of one mode.  The plain loops read one byte past the block,
// so they want at least one more source byte than the section loop
// (kSmallestPlainCall: from how many bytes a plain call runs blocks).
template <class L, OnError on_error>
constexpr DecoderPaths kPaths{
    block_decoding::blocks_or_baseline<block_decoding::Path::plain, on_error, L::kSmallestPlainCall,
                                       L::kBlockRoom, decode_plain_blocks<L, false, on_error>>,
    block_decoding::blocks_or_baseline<block_decoding::Path::plain_hz, on_error, L::kSmallestPlainCall,
                                       L::kBlockRoom, decode_plain_blocks<L, true, on_error>>,
    block_decoding::blocks_or_baseline<block_decoding::Path::section, on_error, L::kBlock,
                                       L::kBlockRoom, decode_section_blocks<L, on_error>>,
    decode_hz_blocks<L, on_error>,
};

template <class L>
constexpr DecoderKernel kDecoder{kPaths<L, OnError::substitute>, kPaths<L, OnError::stop>};

} // namespace
} // namespace cjk::block_skeleton
