// Copying a run of 7-bit bytes many at a time, for both directions: such
// bytes stand for themselves in UTF-8 and in the double-byte encodings, so
// a run needs no per-byte decision beyond finding where it ends.
//
// Every variant copies the bytes below 0x80 from the start of `src` to
// `dst`, at most `limit` of them, stops in front of the first byte with the
// high bit set (and, when `stop_at_tilde` is set, in front of the first '~',
// which opens an HZ escape), and returns how many it copied.  It writes no
// byte of `dst` beyond those it copies and reads none of `src` beyond
// `limit`.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__aarch64__) && defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define CJK_ASCII_RUN_NEON 1
#include <arm_neon.h>
#endif

#include "hz.h"
#include "textencoding.h"

namespace cjk {

// One byte at a time: the tails of the others, and the reference for tests.
inline std::size_t copy_ascii_run_bytes(const uchar* src, uchar* dst, std::size_t limit,
                                        bool stop_at_tilde) {
    std::size_t done = 0;
    for (; done < limit; ++done) {
        const uchar b = src[done];
        if (b >= 0x80 || (stop_at_tilde && b == kHzEscape))
            break;
        dst[done] = b;
    }
    return done;
}

// Copies n bytes, n below 16, whose values are known, as at most two
// fixed-size copies that overlap in the middle: fewer steps than a byte
// loop and, unlike a full block store, nothing written past n.
inline void copy_short(const uchar* src, uchar* dst, std::size_t n) {
    if (n >= 8) {
        std::memcpy(dst, src, 8);
        std::memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + n - 4, src + n - 4, 4);
    } else if (n >= 2) {
        std::memcpy(dst, src, 2);
        std::memcpy(dst + n - 2, src + n - 2, 2);
    } else if (n == 1) {
        dst[0] = src[0];
    }
}

// The high bit of each byte of `word` that equals '~', and no other bit:
// a byte's low seven bits plus 0x7F reach bit 7 unless all are 0, and no
// carry leaves the byte.  (The shorter test (x - 0x01...) & ~x borrows
// across bytes and flags false ones below a true one, which on a big-endian
// machine come first.)
constexpr std::uint64_t tilde_bytes(std::uint64_t word) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    constexpr std::uint64_t kLowBits = ~kHighBits;
    const std::uint64_t x = word ^ (0x0101010101010101u * kHzEscape);
    return ~(((x & kLowBits) + kLowBits) | x) & kHighBits;
}

// Eight bytes at a time in a 64-bit word, for machines without SSE2.  The
// byte order decides which end of the word holds the first byte: the
// lowest bits on a little-endian machine, the highest on a big-endian one.
inline std::size_t copy_ascii_run_words(const uchar* src, uchar* dst, std::size_t limit,
                                        bool stop_at_tilde) {
    constexpr bool kLittle = std::endian::native == std::endian::little;
    std::size_t done = 0;
    if constexpr (kLittle || std::endian::native == std::endian::big) {
        constexpr std::uint64_t kHighBits = 0x8080808080808080u;
        for (; limit - done >= 8; done += 8) {
            std::uint64_t word;
            std::memcpy(&word, src + done, 8);
            std::uint64_t stops = word & kHighBits;
            if (stop_at_tilde)
                stops |= tilde_bytes(word);
            if (stops != 0) {
                const int bit = kLittle ? std::countr_zero(stops) : std::countl_zero(stops);
                const auto run = static_cast<std::size_t>(bit) / 8;
                copy_short(src + done, dst + done, run);
                return done + run;
            }
            std::memcpy(dst + done, &word, 8);
        }
    }
    return done + copy_ascii_run_bytes(src + done, dst + done, limit - done, stop_at_tilde);
}

#if defined(__SSE2__)
// Sixteen bytes at a time; SSE2 is part of every x86-64 processor.  With
// `merging` (the decoder's variant) a run ends without a branch on its
// length: the block in which it ends is stored whole, its bytes past the
// run replaced by what the destination held there (a run that ends every
// few dozen bytes, as in mostly-ASCII text, mispredicted copy_short's
// choice of sizes).  The bytes past the run are thus rewritten with their
// own values, never changed, and only inside `limit`; a caller that may
// run it while another thread reads its room past the output must not.
template <bool merging>
inline std::size_t copy_ascii_run_sse2_by(const uchar* src, uchar* dst, std::size_t limit,
                                          bool stop_at_tilde) {
    // 16 bytes of 0xFF, then 16 of 0: from offset 16 - n, n bytes kept.
    alignas(16) static constexpr unsigned char kKeep[32] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const __m128i tildes = _mm_set1_epi8(static_cast<char>(kHzEscape));
    std::size_t done = 0;
    for (; limit - done >= 16; done += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + done));
        // One mask bit per byte: its high bit, or its being a '~'.
        unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(block));
        if (stop_at_tilde)
            stops |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, tildes)));
        if (stops != 0) {
            const auto run = static_cast<std::size_t>(std::countr_zero(stops));
            if constexpr (merging) {
                const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeep + 16 - run));
                __m128i* const to = reinterpret_cast<__m128i*>(dst + done);
                const __m128i old = _mm_loadu_si128(to);
                _mm_storeu_si128(to, _mm_or_si128(_mm_and_si128(keep, block), _mm_andnot_si128(keep, old)));
            } else {
                copy_short(src + done, dst + done, run);
            }
            return done + run;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + done), block);
    }
    return done + copy_ascii_run_bytes(src + done, dst + done, limit - done, stop_at_tilde);
}

inline std::size_t copy_ascii_run_sse2(const uchar* src, uchar* dst, std::size_t limit,
                                       bool stop_at_tilde) {
    return copy_ascii_run_sse2_by<false>(src, dst, limit, stop_at_tilde);
}

inline std::size_t copy_ascii_run_sse2_merging(const uchar* src, uchar* dst, std::size_t limit,
                                               bool stop_at_tilde) {
    return copy_ascii_run_sse2_by<true>(src, dst, limit, stop_at_tilde);
}
#endif

#if defined(CJK_ASCII_RUN_NEON)
// Sixteen bytes at a time with Advanced SIMD, for the NEON kernels (the
// baseline kernel keeps the word variant on aarch64 too).
inline std::size_t copy_ascii_run_neon(const uchar* src, uchar* dst, std::size_t limit,
                                       bool stop_at_tilde) {
    const uint8x16_t tildes = vdupq_n_u8(kHzEscape);
    std::size_t done = 0;
    for (; limit - done >= 16; done += 16) {
        const uint8x16_t block = vld1q_u8(src + done);
        // 0xFF in each byte with the high bit set, or a '~'.
        uint8x16_t stops = vreinterpretq_u8_s8(vshrq_n_s8(vreinterpretq_s8_u8(block), 7));
        if (stop_at_tilde)
            stops = vorrq_u8(stops, vceqq_u8(block, tildes));
        // Four bits per byte, in order: the narrowing shift takes the high
        // half of each even byte and the low half of each odd one.
        const std::uint64_t nibbles = vget_lane_u64(
            vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(stops), 4)), 0);
        if (nibbles != 0) {
            const auto run = static_cast<std::size_t>(std::countr_zero(nibbles)) / 4;
            copy_short(src + done, dst + done, run);
            return done + run;
        }
        vst1q_u8(dst + done, block);
    }
    return done + copy_ascii_run_bytes(src + done, dst + done, limit - done, stop_at_tilde);
}
#endif

// The baseline kernel's variant: SSE2 on x86-64, words elsewhere (aarch64
// included: its vector variant is the NEON kernels').
inline std::size_t copy_ascii_run(const uchar* src, uchar* dst, std::size_t limit,
                                  bool stop_at_tilde) {
#if defined(__SSE2__)
    return copy_ascii_run_sse2(src, dst, limit, stop_at_tilde);
#else
    return copy_ascii_run_words(src, dst, limit, stop_at_tilde);
#endif
}

} // namespace cjk
