// The steps that both AVX2 encoder paths take on a group of up to eight
// characters: the whole-text kernel (avx2_encode.cpp) and its small-call
// path (avx2_small_encode.cpp).  From the characters' lanes (last, middle
// and lead byte, as cut by the windows of utf8_windows.h) the code points,
// their codes from the flat reverse table, and the group's bytes, packed
// by one table shuffle and stored exactly.
//
// Internal linkage in each file that includes it, compiled for the same
// target as the kernels, so that every step is inlined into its loop.
#pragma once

#if defined(__x86_64__)

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "kernels/ascii_run.h"
#include "kernels/kernel.h"
#include "kernels/utf8_windows.h"

#define CJK_TARGET_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))
// The steps of one iteration, compiled into its loop.
#define CJK_AVX2_STEP CJK_TARGET_AVX2 inline __attribute__((always_inline))

namespace cjk {
namespace {

constexpr std::ptrdiff_t kBlock = 32;
constexpr unsigned kGroupChars = 8;
constexpr std::ptrdiff_t kGroupOutputMax = 2 * kGroupChars;

// Lane k (16 bits) packs, by bit k of the mask of two-byte lanes, into
// its high byte then its low one (a code as the table holds it: lead byte
// high) or into its low byte alone (a 7-bit value, or the substitute,
// which fills both bytes), so that the codes need no byte swap.
constexpr std::array<ShuffleControl, 256> make_pack_controls() {
    std::array<ShuffleControl, 256> controls{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        controls[mask].fill(kZeroByte);
        unsigned at = 0;
        for (unsigned k = 0; k < kGroupChars; ++k) {
            if (mask >> k & 1)
                controls[mask][at++] = static_cast<std::uint8_t>(2 * k + 1);
            controls[mask][at++] = static_cast<std::uint8_t>(2 * k);
        }
    }
    return controls;
}
constexpr std::array<ShuffleControl, 256> kPackControls = make_pack_controls();

// Loaded at offset 16 + n, a control that moves bytes down by n (zeros
// above); at offset 16 - n, one that moves them up by n (zeros below).
constexpr std::array<std::uint8_t, 48> make_slide() {
    std::array<std::uint8_t, 48> slide{};
    for (unsigned i = 0; i < slide.size(); ++i)
        slide[i] = i >= 16 && i < 32 ? static_cast<std::uint8_t>(i - 16) : kZeroByte;
    return slide;
}
constexpr std::array<std::uint8_t, 48> kSlide = make_slide();

CJK_AVX2_STEP __m128i load16(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

CJK_AVX2_STEP __m256i load32(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

CJK_AVX2_STEP std::uint32_t byte_mask(__m256i flags) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(flags));
}

CJK_AVX2_STEP const void* pattern_at(unsigned offset) {
    return reinterpret_cast<const std::uint8_t*>(kWindowPatterns.data()) + offset;
}

// The code points of forms spread one per 32-bit lane as last byte,
// middle byte, lead byte (zero where a form is shorter): the continuation
// bytes' 6 bits, a two-byte lead's 5 (its bit 5 is 0), a three-byte lead's
// 4, a 7-bit byte's 7, weighted by 1, 64 and 4096 in two multiply-adds.
CJK_AVX2_STEP __m256i code_points(__m256i forms) {
    const __m256i bits = _mm256_and_si256(forms, _mm256_set1_epi32(0x000F3F7F));
    const __m256i low_pairs = _mm256_maddubs_epi16(bits, _mm256_set1_epi32(0x00014001));
    return _mm256_madd_epi16(low_pairs, _mm256_set1_epi32(0x10000001));
}

// Up to eight characters: their code points, how many there are and how
// many bytes they take.
struct Group {
    __m256i code_points;
    unsigned chars;
    unsigned bytes;
};

// Two windows of 16 bytes, four characters each, their bytes spread over
// 32-bit lanes (last, middle and lead byte) by the windows' patterns.
CJK_AVX2_STEP __m256i spread_windows(__m128i first_window, __m128i second_window,
                                     unsigned first_pattern, unsigned second_pattern) {
    const __m256i windows =
        _mm256_inserti128_si256(_mm256_castsi128_si256(first_window), second_window, 1);
    const __m256i spread = _mm256_inserti128_si256(
        _mm256_castsi128_si256(load16(pattern_at(first_pattern))), load16(pattern_at(second_pattern)),
        1);
    return _mm256_shuffle_epi8(windows, spread);
}

// The characters of two windows of four, the first at `in`, cut by the
// first two steps of `starts` (bit i: a character starts at byte i of
// `in`; the bit after the last closes it).  `window(p)` reads the 16 bytes
// at p.  When the first window holds fewer than four characters, the
// second holds none.
template <typename Window>
CJK_AVX2_STEP Group window_group(const uchar* in, std::uint64_t starts, Window window) {
    const WindowStep& first = kWindowSteps[starts >> 1 & 0xFFF];
    const WindowStep& second = kWindowSteps[starts >> (first.bytes + 1) & 0xFFF];
    return {code_points(spread_windows(window(in), window(in + first.bytes), first.pattern_offset,
                                       second.pattern_offset)),
            static_cast<unsigned>(first.chars + second.chars),
            static_cast<unsigned>(first.bytes + second.bytes)};
}

// The code of each of eight code points (a lane without a character holds
// 0, which looks up harmlessly), 16 bits per lane.  Each read is one entry
// of the flat table, indexed from a general register, the 32-bit lanes two
// to a register: the low one a move away, the high one a shift.  Extracting
// them from the vector one at a time cost half as much again.  16-bit lanes
// four to a register, tried for avx2r built with g++, take a shift and a
// zero extension for each code point: 4% more instructions.
CJK_AVX2_STEP std::uint16_t lookup_lane(const std::uint16_t* codes_of, std::uint64_t two, int k) {
    // Each lane holds a code point below 0x10000 (a short form's).
    return codes_of[k == 0 ? static_cast<std::uint32_t>(two) : two >> 32];
}

CJK_AVX2_STEP __m128i lookup_codes(const std::uint16_t* codes_of, __m256i cp) {
    const __m128i low = _mm256_castsi256_si128(cp);
    const __m128i high = _mm256_extracti128_si256(cp, 1);
    const auto q0 = static_cast<std::uint64_t>(_mm_cvtsi128_si64(low));
    const auto q1 = static_cast<std::uint64_t>(_mm_extract_epi64(low, 1));
    const auto q2 = static_cast<std::uint64_t>(_mm_cvtsi128_si64(high));
    const auto q3 = static_cast<std::uint64_t>(_mm_extract_epi64(high, 1));
    __m128i codes = _mm_cvtsi32_si128(lookup_lane(codes_of, q0, 0));
    codes = _mm_insert_epi16(codes, lookup_lane(codes_of, q0, 1), 1);
    codes = _mm_insert_epi16(codes, lookup_lane(codes_of, q1, 0), 2);
    codes = _mm_insert_epi16(codes, lookup_lane(codes_of, q1, 1), 3);
    codes = _mm_insert_epi16(codes, lookup_lane(codes_of, q2, 0), 4);
    codes = _mm_insert_epi16(codes, lookup_lane(codes_of, q2, 1), 5);
    codes = _mm_insert_epi16(codes, lookup_lane(codes_of, q3, 0), 6);
    codes = _mm_insert_epi16(codes, lookup_lane(codes_of, q3, 1), 7);
    return codes;
}

// Writes the group's bytes at `out` (at most 16, never one more) and
// returns how many.  In the stopping mode, when one of its code points has
// no code, writes nothing and returns 0.  `subs`: the substitute in the
// low byte of each 16-bit lane at least (see make_pack_controls).
// `seven_bits_by_min` picks how a value below 0x80 is told: by a minimum
// or by a shift.  The same count either way; which loop g++ -O2 compiles
// tighter depends on the loop (callgrind: the minimum in avx2 and the
// small path, up to 0.45% fewer instructions; the shift in avx2r's kernel).
template <OnError on_error, bool seven_bits_by_min>
CJK_AVX2_STEP unsigned encode_group(const std::uint16_t* codes_of, const Group& group, uchar* out,
                                    __m128i subs) {
    // Code points below 0x10000 only: packing does not saturate them.
    const __m128i cp = _mm_packus_epi32(_mm256_castsi256_si128(group.code_points),
                                        _mm256_extracti128_si256(group.code_points, 1));
    const __m128i codes = lookup_codes(codes_of, group.code_points);
    const __m128i small =
        seven_bits_by_min ? _mm_cmpeq_epi16(_mm_min_epu16(cp, _mm_set1_epi16(0x7F)), cp)
                          : _mm_cmpeq_epi16(_mm_srli_epi16(cp, 7), _mm_setzero_si128());
    const __m128i unmapped = _mm_cmpeq_epi16(codes, _mm_setzero_si128());
    const __m128i single = _mm_or_si128(small, unmapped);
    if (on_error == OnError::stop && _mm_movemask_epi8(_mm_andnot_si128(small, unmapped)) != 0)
        return 0;
    // As in the steps: a value below 0x80 is that byte; no code, the
    // substitute; a code, its two bytes.  Lanes past the group's
    // characters hold 0, a one-byte value, and pack after its bytes.
    const __m128i value =
        _mm_blendv_epi8(_mm_blendv_epi8(codes, subs, unmapped), cp, small);
    const unsigned two_bytes =
        ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(single, single))) & 0xFF;
    const __m128i packed = _mm_shuffle_epi8(value, load16(kPackControls[two_bytes].data()));
    const unsigned length = group.chars + static_cast<unsigned>(std::popcount(two_bytes));
    if (length >= 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + length - 8),
                         _mm_shuffle_epi8(packed, load16(&kSlide[16 + length - 8])));
    } else {
        alignas(16) uchar staged[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(staged), packed);
        copy_short(staged, out, length);
    }
    return length;
}

// Sixteen characters' bytes from two groups' lanes (eight each, in order;
// lanes past a group's characters hold 0), packed within each 128-bit half
// by the table, the halves then joined: `head` is bytes 0-15 and `tail` the
// last 16 (when there are at least 16).  In the stopping mode, when one of
// the code points has no code, false.
struct SixteenBytes {
    __m128i head;
    __m128i tail;
    unsigned length;
};

template <OnError on_error, bool bit_deposit>
CJK_AVX2_STEP bool pack_sixteen(const std::uint16_t* codes_of, __m256i first, __m256i second,
                                unsigned first_chars, unsigned second_chars, __m256i subs,
                                SixteenBytes& bytes) {
    // Packing interleaves the halves' lanes by 128 bits; the permute puts them in order.
    const __m256i cp = _mm256_permute4x64_epi64(_mm256_packus_epi32(first, second), 0b11011000);
    const __m256i codes = _mm256_inserti128_si256(
        _mm256_castsi128_si256(lookup_codes(codes_of, first)), lookup_codes(codes_of, second), 1);
    const __m256i small = _mm256_cmpeq_epi16(_mm256_srli_epi16(cp, 7), _mm256_setzero_si256());
    const __m256i unmapped = _mm256_cmpeq_epi16(codes, _mm256_setzero_si256());
    if (on_error == OnError::stop && byte_mask(_mm256_andnot_si256(small, unmapped)) != 0)
        return false;
    const __m256i value =
        _mm256_blendv_epi8(_mm256_blendv_epi8(codes, subs, unmapped), cp, small);
    // Bit k of first_two (second_two): lane k (8 + k) gives two bytes.
    const __m256i single = _mm256_or_si256(small, unmapped);
    unsigned first_two;
    unsigned second_two;
    if constexpr (bit_deposit) {
        const auto two_bytes = static_cast<unsigned>(_pext_u32(~byte_mask(single), 0x55555555));
        first_two = two_bytes & 0xFF;
        second_two = two_bytes >> 8;
    } else {
        // Packed to bytes within each half: lanes 0-7 in bits 0-7 (and
        // again in 8-15), lanes 8-15 in bits 16-23.
        const std::uint32_t singles = byte_mask(_mm256_packs_epi16(single, single));
        first_two = ~singles & 0xFF;
        second_two = ~singles >> 16 & 0xFF;
    }
    const __m256i packed = _mm256_shuffle_epi8(
        value, _mm256_inserti128_si256(_mm256_castsi128_si256(load16(kPackControls[first_two].data())),
                                       load16(kPackControls[second_two].data()), 1));
    const unsigned first_length = first_chars + static_cast<unsigned>(std::popcount(first_two));
    const unsigned second_length = second_chars + static_cast<unsigned>(std::popcount(second_two));
    bytes.length = first_length + second_length;
    // The first half's bytes are followed by zeros, so the second's can be
    // put in with an or.
    const __m128i low = _mm256_castsi256_si128(packed);
    const __m128i high = _mm256_extracti128_si256(packed, 1);
    bytes.head = _mm_or_si128(low, _mm_shuffle_epi8(high, load16(&kSlide[16 - first_length])));
    // The second half's bytes, ending at byte 16; zeros below them, which
    // fall within the first 16 bytes and are written over by the head.
    bytes.tail = _mm_shuffle_epi8(high, load16(&kSlide[second_length]));
    return true;
}

// At least 16 bytes, stored exactly: the tail, then the head over its start.
CJK_AVX2_STEP void store_sixteen(const SixteenBytes& bytes, uchar* out) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + bytes.length - 16), bytes.tail);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes.head);
}

} // namespace
} // namespace cjk

#endif
