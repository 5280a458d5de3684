// The AVX-512 intrinsics that the AVX-512 kernels use, done lane by lane
// in plain C++, for the build that tests those kernels on a processor
// without AVX-512 (the "avx512-emulated" preset).  A kernel source includes
// this instead of <immintrin.h> when CJK_AVX512_EMULATION is defined, and
// compiles for CJK_AVX512_EMULATION_ISA instead of its AVX-512 target:
// its AVX2, SSE and BMI intrinsics stay the processor's own, every AVX-512
// one (and __m512i) is renamed by a macro to a function here.
//
// Each function does what Intel's pseudo-code for the instruction says,
// lane by lane, and nothing more: masked loads and stores touch exactly
// the bytes of their mask (the tests put guard pages behind buffers), a
// gather reads only its masked lanes, and the lanes that Intel leaves
// undefined (the upper part of a widening cast) are filled with a pattern
// rather than zeros, so that a kernel relying on them shows it.
#pragma once

#if !defined(__x86_64__)
#error "the AVX-512 emulation is for x86-64 builds"
#endif

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// What the kernels compile for instead of their AVX-512 targets (those
// that use BMI add it): their AVX2 and SSE intrinsics run as they are.
#define CJK_AVX512_EMULATION_ISA "avx2"

namespace cjk_avx512_emulation {

// A 512-bit register: 64 bytes, read and written as lanes of any width
// (little-endian, as the processor's).
struct Zmm {
    std::uint8_t bytes[64];
};

#define CJK_EMULATED inline __attribute__((target(CJK_AVX512_EMULATION_ISA)))

template <class T>
CJK_EMULATED T get(const Zmm& v, int i) {
    T x;
    std::memcpy(&x, v.bytes + i * static_cast<int>(sizeof(T)), sizeof(T));
    return x;
}

template <class T>
CJK_EMULATED void put(Zmm& v, int i, T x) {
    std::memcpy(v.bytes + i * static_cast<int>(sizeof(T)), &x, sizeof(T));
}

template <class T>
CJK_EMULATED bool bit(T mask, int i) {
    return (static_cast<std::uint64_t>(mask) >> i & 1) != 0;
}

// Lane by lane: each lane of the result from the lanes of the operands.
template <class T, class F>
CJK_EMULATED Zmm map(const Zmm& a, const Zmm& b, F f) {
    Zmm r;
    for (int i = 0; i < 64 / static_cast<int>(sizeof(T)); ++i)
        put<T>(r, i, static_cast<T>(f(get<T>(a, i), get<T>(b, i))));
    return r;
}

// A comparison: bit i of the mask, lane i's result.
template <class T, class F>
CJK_EMULATED std::uint64_t compare(const Zmm& a, const Zmm& b, F f) {
    std::uint64_t k = 0;
    for (int i = 0; i < 64 / static_cast<int>(sizeof(T)); ++i)
        k |= static_cast<std::uint64_t>(f(get<T>(a, i), get<T>(b, i)) ? 1 : 0) << i;
    return k;
}

// The 256- and 128-bit registers as bytes, and back.
CJK_EMULATED Zmm widen(__m256i low) {
    Zmm r;
    std::memset(r.bytes, 0xA5, sizeof r.bytes); // undefined lanes: see above
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.bytes), low);
    return r;
}

CJK_EMULATED __m256i ymm(const std::uint8_t* bytes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

// Loads and stores.

CJK_EMULATED Zmm mm512_loadu_si512(const void* p) {
    Zmm r;
    std::memcpy(r.bytes, p, 64);
    return r;
}

CJK_EMULATED void mm512_storeu_si512(void* p, Zmm a) { std::memcpy(p, a.bytes, 64); }

CJK_EMULATED Zmm mm512_maskz_loadu_epi8(__mmask64 k, const void* p) {
    Zmm r{};
    for (int i = 0; i < 64; ++i)
        if (bit(k, i))
            r.bytes[i] = static_cast<const std::uint8_t*>(p)[i];
    return r;
}

CJK_EMULATED void mm512_mask_storeu_epi8(void* p, __mmask64 k, Zmm a) {
    for (int i = 0; i < 64; ++i)
        if (bit(k, i))
            static_cast<std::uint8_t*>(p)[i] = a.bytes[i];
}

CJK_EMULATED void mm256_mask_storeu_epi8(void* p, __mmask32 k, __m256i a) {
    std::uint8_t b[32];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(b), a);
    for (int i = 0; i < 32; ++i)
        if (bit(k, i))
            static_cast<std::uint8_t*>(p)[i] = b[i];
}

// Sixteen dwords at base + index * scale, each index sign-extended; lanes
// outside the mask are not read and keep src.
CJK_EMULATED Zmm mm512_mask_i32gather_epi32(Zmm src, __mmask16 k, Zmm index, const void* base,
                                            int scale) {
    Zmm r = src;
    for (int i = 0; i < 16; ++i)
        if (bit(k, i)) {
            const std::int64_t offset = std::int64_t{get<std::int32_t>(index, i)} * scale;
            std::uint32_t x;
            std::memcpy(&x, static_cast<const std::uint8_t*>(base) + offset, 4);
            put<std::uint32_t>(r, i, x);
        }
    return r;
}

// Constants.

CJK_EMULATED Zmm mm512_setzero_si512() { return Zmm{}; }

CJK_EMULATED Zmm mm512_set1_epi8(char x) {
    Zmm r;
    std::memset(r.bytes, static_cast<unsigned char>(x), 64);
    return r;
}

CJK_EMULATED Zmm mm512_set1_epi16(short x) {
    Zmm r;
    for (int i = 0; i < 32; ++i)
        put<std::int16_t>(r, i, x);
    return r;
}

// Casts, parts and broadcasts.

CJK_EMULATED Zmm mm512_castsi256_si512(__m256i a) { return widen(a); }

CJK_EMULATED __m256i mm512_castsi512_si256(Zmm a) { return ymm(a.bytes); }

CJK_EMULATED __m128i mm512_castsi512_si128(Zmm a) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.bytes));
}

CJK_EMULATED __m256i mm512_extracti64x4_epi64(Zmm a, int imm) { return ymm(a.bytes + 32 * (imm & 1)); }

CJK_EMULATED Zmm mm512_inserti64x4(Zmm a, __m256i b, int imm) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(a.bytes + 32 * (imm & 1)), b);
    return a;
}

CJK_EMULATED Zmm mm512_broadcast_i32x4(__m128i a) {
    Zmm r;
    for (int i = 0; i < 4; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r.bytes + 16 * i), a);
    return r;
}

// Bitwise operations and arithmetic.

CJK_EMULATED Zmm mm512_and_si512(Zmm a, Zmm b) {
    return map<std::uint8_t>(a, b, [](unsigned x, unsigned y) { return x & y; });
}

CJK_EMULATED Zmm mm512_or_si512(Zmm a, Zmm b) {
    return map<std::uint8_t>(a, b, [](unsigned x, unsigned y) { return x | y; });
}

CJK_EMULATED Zmm mm512_add_epi16(Zmm a, Zmm b) {
    return map<std::uint16_t>(a, b, [](unsigned x, unsigned y) { return x + y; });
}

CJK_EMULATED Zmm mm512_sub_epi16(Zmm a, Zmm b) {
    return map<std::uint16_t>(a, b, [](unsigned x, unsigned y) { return x - y; });
}

CJK_EMULATED Zmm mm512_mullo_epi16(Zmm a, Zmm b) {
    return map<std::uint16_t>(a, b, [](unsigned x, unsigned y) { return x * y; });
}

CJK_EMULATED Zmm mm512_subs_epu8(Zmm a, Zmm b) {
    return map<std::uint8_t>(a, b, [](unsigned x, unsigned y) { return x > y ? x - y : 0; });
}

// The count is the immediate's low byte; above 15 it clears the lane.
CJK_EMULATED Zmm mm512_slli_epi16(Zmm a, unsigned imm) {
    const unsigned count = imm & 0xFF;
    return map<std::uint16_t>(a, a, [count](unsigned x, unsigned) { return count > 15 ? 0 : x << count; });
}

CJK_EMULATED Zmm mm512_srli_epi16(Zmm a, unsigned imm) {
    const unsigned count = imm & 0xFF;
    return map<std::uint16_t>(a, a, [count](unsigned x, unsigned) { return count > 15 ? 0 : x >> count; });
}

CJK_EMULATED __m256i mm256_maskz_slli_epi16(__mmask16 k, __m256i a, unsigned imm) {
    const unsigned count = imm & 0xFF;
    std::uint16_t w[16];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(w), a);
    for (int i = 0; i < 16; ++i)
        w[i] = static_cast<std::uint16_t>(bit(k, i) && count <= 15 ? w[i] << count : 0);
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
}

// Masked moves: a lane in the mask from the last operand, the others from
// src (or zero).

CJK_EMULATED Zmm mm512_mask_mov_epi16(Zmm src, __mmask32 k, Zmm a) {
    for (int i = 0; i < 32; ++i)
        if (bit(k, i))
            put<std::uint16_t>(src, i, get<std::uint16_t>(a, i));
    return src;
}

CJK_EMULATED Zmm mm512_maskz_mov_epi16(__mmask32 k, Zmm a) { return mm512_mask_mov_epi16(Zmm{}, k, a); }

CJK_EMULATED Zmm mm512_mask_blend_epi16(__mmask32 k, Zmm a, Zmm b) { return mm512_mask_mov_epi16(a, k, b); }

CJK_EMULATED Zmm mm512_mask_add_epi16(Zmm src, __mmask32 k, Zmm a, Zmm b) {
    return mm512_mask_mov_epi16(src, k, mm512_add_epi16(a, b));
}

CJK_EMULATED __m256i mm256_mask_blend_epi16(__mmask16 k, __m256i a, __m256i b) {
    std::uint16_t x[16], y[16];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(x), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(y), b);
    for (int i = 0; i < 16; ++i)
        if (bit(k, i))
            x[i] = y[i];
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x));
}

// Comparisons into masks.

CJK_EMULATED __mmask64 mm512_movepi8_mask(Zmm a) {
    std::uint64_t k = 0;
    for (int i = 0; i < 64; ++i)
        k |= static_cast<std::uint64_t>(a.bytes[i] >> 7) << i;
    return k;
}

CJK_EMULATED __mmask64 mm512_test_epi8_mask(Zmm a, Zmm b) {
    return compare<std::uint8_t>(a, b, [](unsigned x, unsigned y) { return (x & y) != 0; });
}

CJK_EMULATED __mmask64 mm512_cmpeq_epi8_mask(Zmm a, Zmm b) {
    return compare<std::uint8_t>(a, b, [](unsigned x, unsigned y) { return x == y; });
}

CJK_EMULATED __mmask64 mm512_cmpneq_epi8_mask(Zmm a, Zmm b) {
    return compare<std::uint8_t>(a, b, [](unsigned x, unsigned y) { return x != y; });
}

CJK_EMULATED __mmask64 mm512_cmpgt_epu8_mask(Zmm a, Zmm b) {
    return compare<std::uint8_t>(a, b, [](unsigned x, unsigned y) { return x > y; });
}

CJK_EMULATED __mmask64 mm512_cmpge_epu8_mask(Zmm a, Zmm b) {
    return compare<std::uint8_t>(a, b, [](unsigned x, unsigned y) { return x >= y; });
}

CJK_EMULATED __mmask32 mm512_cmpeq_epi16_mask(Zmm a, Zmm b) {
    return static_cast<__mmask32>(
        compare<std::uint16_t>(a, b, [](unsigned x, unsigned y) { return x == y; }));
}

CJK_EMULATED __mmask32 mm512_cmpeq_epu16_mask(Zmm a, Zmm b) { return mm512_cmpeq_epi16_mask(a, b); }

CJK_EMULATED __mmask32 mm512_cmpgt_epu16_mask(Zmm a, Zmm b) {
    return static_cast<__mmask32>(
        compare<std::uint16_t>(a, b, [](unsigned x, unsigned y) { return x > y; }));
}

CJK_EMULATED __mmask32 mm512_cmplt_epu16_mask(Zmm a, Zmm b) {
    return static_cast<__mmask32>(
        compare<std::uint16_t>(a, b, [](unsigned x, unsigned y) { return x < y; }));
}

CJK_EMULATED __mmask16 mm256_cmpeq_epi16_mask(__m256i a, __m256i b) {
    return static_cast<__mmask16>(mm512_cmpeq_epi16_mask(widen(a), widen(b)));
}

CJK_EMULATED __mmask16 mm256_cmplt_epu16_mask(__m256i a, __m256i b) {
    return static_cast<__mmask16>(mm512_cmplt_epu16_mask(widen(a), widen(b)));
}

// Widening and narrowing.

CJK_EMULATED Zmm mm512_cvtepu8_epi16(__m256i a) {
    const Zmm from = widen(a);
    Zmm r;
    for (int i = 0; i < 32; ++i)
        put<std::uint16_t>(r, i, from.bytes[i]);
    return r;
}

CJK_EMULATED Zmm mm512_cvtepu16_epi32(__m256i a) {
    const Zmm from = widen(a);
    Zmm r;
    for (int i = 0; i < 16; ++i)
        put<std::uint32_t>(r, i, get<std::uint16_t>(from, i));
    return r;
}

// Truncation, as vpmovdw (not the saturating forms).
CJK_EMULATED __m256i mm512_cvtepi32_epi16(Zmm a) {
    Zmm r{};
    for (int i = 0; i < 16; ++i)
        put<std::uint16_t>(r, i, static_cast<std::uint16_t>(get<std::uint32_t>(a, i)));
    return ymm(r.bytes);
}

// Byte moves.

// Within each 128-bit lane: the byte that b's low four bits name, or zero
// where b's high bit is set.
CJK_EMULATED Zmm mm512_shuffle_epi8(Zmm a, Zmm b) {
    Zmm r;
    for (int i = 0; i < 64; ++i)
        r.bytes[i] = b.bytes[i] & 0x80 ? 0 : a.bytes[(i & ~15) + (b.bytes[i] & 15)];
    return r;
}

CJK_EMULATED Zmm mm512_permutexvar_epi8(Zmm index, Zmm a) {
    Zmm r;
    for (int i = 0; i < 64; ++i)
        r.bytes[i] = a.bytes[index.bytes[i] & 63];
    return r;
}

// Index bit 6 picks b, bits 0-5 the byte.
CJK_EMULATED Zmm mm512_permutex2var_epi8(Zmm a, Zmm index, Zmm b) {
    Zmm r;
    for (int i = 0; i < 64; ++i)
        r.bytes[i] = (index.bytes[i] & 64 ? b : a).bytes[index.bytes[i] & 63];
    return r;
}

// Within each 128-bit lane: a's lane above b's, shifted down by imm bytes
// (all zeros from 32 on).
CJK_EMULATED Zmm mm512_alignr_epi8(Zmm a, Zmm b, int imm) {
    const unsigned shift = static_cast<unsigned>(imm) & 0xFF;
    Zmm r;
    for (int lane = 0; lane < 64; lane += 16)
        for (unsigned i = 0; i < 16; ++i) {
            const unsigned from = i + shift;
            r.bytes[lane + i] = from < 16   ? b.bytes[lane + from]
                                : from < 32 ? a.bytes[lane + from - 16]
                                            : 0;
        }
    return r;
}

// The whole registers, a above b, shifted down by imm lanes of T (imm
// taken modulo the number of lanes).
template <class T>
CJK_EMULATED Zmm align_lanes(const Zmm& a, const Zmm& b, int imm) {
    constexpr int lanes = 64 / static_cast<int>(sizeof(T));
    const int shift = imm & (lanes - 1);
    Zmm r;
    for (int i = 0; i < lanes; ++i) {
        const int from = i + shift;
        put<T>(r, i, from < lanes ? get<T>(b, from) : get<T>(a, from - lanes));
    }
    return r;
}

CJK_EMULATED Zmm mm512_alignr_epi32(Zmm a, Zmm b, int imm) { return align_lanes<std::uint32_t>(a, b, imm); }

CJK_EMULATED Zmm mm512_alignr_epi64(Zmm a, Zmm b, int imm) { return align_lanes<std::uint64_t>(a, b, imm); }

// Compress: the lanes in the mask, in order, packed at the bottom, zeros
// above.  Expand: the bottom lanes spread to the lanes in the mask, zeros
// elsewhere.

template <class T>
CJK_EMULATED Zmm compress(std::uint64_t k, const Zmm& a) {
    Zmm r{};
    int m = 0;
    for (int i = 0; i < 64 / static_cast<int>(sizeof(T)); ++i)
        if (bit(k, i))
            put<T>(r, m++, get<T>(a, i));
    return r;
}

CJK_EMULATED Zmm mm512_maskz_compress_epi8(__mmask64 k, Zmm a) { return compress<std::uint8_t>(k, a); }

CJK_EMULATED Zmm mm512_maskz_compress_epi16(__mmask32 k, Zmm a) { return compress<std::uint16_t>(k, a); }

CJK_EMULATED __m256i mm256_maskz_compress_epi8(__mmask32 k, __m256i a) {
    // The upper half of the widened register is never picked.
    return ymm(compress<std::uint8_t>(k, widen(a)).bytes);
}

CJK_EMULATED Zmm mm512_maskz_expand_epi16(__mmask32 k, Zmm a) {
    Zmm r{};
    int m = 0;
    for (int i = 0; i < 32; ++i)
        if (bit(k, i))
            put<std::uint16_t>(r, i, get<std::uint16_t>(a, m++));
    return r;
}

#undef CJK_EMULATED

} // namespace cjk_avx512_emulation

// The kernels' names for them.  (Some are macros in the compilers' own
// headers, for their immediate operands.)
#undef __m512i
#define __m512i ::cjk_avx512_emulation::Zmm

#undef _mm512_loadu_si512
#define _mm512_loadu_si512 ::cjk_avx512_emulation::mm512_loadu_si512
#undef _mm512_storeu_si512
#define _mm512_storeu_si512 ::cjk_avx512_emulation::mm512_storeu_si512
#undef _mm512_maskz_loadu_epi8
#define _mm512_maskz_loadu_epi8 ::cjk_avx512_emulation::mm512_maskz_loadu_epi8
#undef _mm512_mask_storeu_epi8
#define _mm512_mask_storeu_epi8 ::cjk_avx512_emulation::mm512_mask_storeu_epi8
#undef _mm256_mask_storeu_epi8
#define _mm256_mask_storeu_epi8 ::cjk_avx512_emulation::mm256_mask_storeu_epi8
#undef _mm512_mask_i32gather_epi32
#define _mm512_mask_i32gather_epi32 ::cjk_avx512_emulation::mm512_mask_i32gather_epi32
#undef _mm512_setzero_si512
#define _mm512_setzero_si512 ::cjk_avx512_emulation::mm512_setzero_si512
#undef _mm512_set1_epi8
#define _mm512_set1_epi8 ::cjk_avx512_emulation::mm512_set1_epi8
#undef _mm512_set1_epi16
#define _mm512_set1_epi16 ::cjk_avx512_emulation::mm512_set1_epi16
#undef _mm512_castsi256_si512
#define _mm512_castsi256_si512 ::cjk_avx512_emulation::mm512_castsi256_si512
#undef _mm512_castsi512_si256
#define _mm512_castsi512_si256 ::cjk_avx512_emulation::mm512_castsi512_si256
#undef _mm512_castsi512_si128
#define _mm512_castsi512_si128 ::cjk_avx512_emulation::mm512_castsi512_si128
#undef _mm512_extracti64x4_epi64
#define _mm512_extracti64x4_epi64 ::cjk_avx512_emulation::mm512_extracti64x4_epi64
#undef _mm512_inserti64x4
#define _mm512_inserti64x4 ::cjk_avx512_emulation::mm512_inserti64x4
#undef _mm512_broadcast_i32x4
#define _mm512_broadcast_i32x4 ::cjk_avx512_emulation::mm512_broadcast_i32x4
#undef _mm512_and_si512
#define _mm512_and_si512 ::cjk_avx512_emulation::mm512_and_si512
#undef _mm512_or_si512
#define _mm512_or_si512 ::cjk_avx512_emulation::mm512_or_si512
#undef _mm512_add_epi16
#define _mm512_add_epi16 ::cjk_avx512_emulation::mm512_add_epi16
#undef _mm512_sub_epi16
#define _mm512_sub_epi16 ::cjk_avx512_emulation::mm512_sub_epi16
#undef _mm512_mullo_epi16
#define _mm512_mullo_epi16 ::cjk_avx512_emulation::mm512_mullo_epi16
#undef _mm512_subs_epu8
#define _mm512_subs_epu8 ::cjk_avx512_emulation::mm512_subs_epu8
#undef _mm512_slli_epi16
#define _mm512_slli_epi16 ::cjk_avx512_emulation::mm512_slli_epi16
#undef _mm512_srli_epi16
#define _mm512_srli_epi16 ::cjk_avx512_emulation::mm512_srli_epi16
#undef _mm256_maskz_slli_epi16
#define _mm256_maskz_slli_epi16 ::cjk_avx512_emulation::mm256_maskz_slli_epi16
#undef _mm512_mask_mov_epi16
#define _mm512_mask_mov_epi16 ::cjk_avx512_emulation::mm512_mask_mov_epi16
#undef _mm512_maskz_mov_epi16
#define _mm512_maskz_mov_epi16 ::cjk_avx512_emulation::mm512_maskz_mov_epi16
#undef _mm512_mask_blend_epi16
#define _mm512_mask_blend_epi16 ::cjk_avx512_emulation::mm512_mask_blend_epi16
#undef _mm512_mask_add_epi16
#define _mm512_mask_add_epi16 ::cjk_avx512_emulation::mm512_mask_add_epi16
#undef _mm256_mask_blend_epi16
#define _mm256_mask_blend_epi16 ::cjk_avx512_emulation::mm256_mask_blend_epi16
#undef _mm512_movepi8_mask
#define _mm512_movepi8_mask ::cjk_avx512_emulation::mm512_movepi8_mask
#undef _mm512_test_epi8_mask
#define _mm512_test_epi8_mask ::cjk_avx512_emulation::mm512_test_epi8_mask
#undef _mm512_cmpeq_epi8_mask
#define _mm512_cmpeq_epi8_mask ::cjk_avx512_emulation::mm512_cmpeq_epi8_mask
#undef _mm512_cmpneq_epi8_mask
#define _mm512_cmpneq_epi8_mask ::cjk_avx512_emulation::mm512_cmpneq_epi8_mask
#undef _mm512_cmpgt_epu8_mask
#define _mm512_cmpgt_epu8_mask ::cjk_avx512_emulation::mm512_cmpgt_epu8_mask
#undef _mm512_cmpge_epu8_mask
#define _mm512_cmpge_epu8_mask ::cjk_avx512_emulation::mm512_cmpge_epu8_mask
#undef _mm512_cmpeq_epi16_mask
#define _mm512_cmpeq_epi16_mask ::cjk_avx512_emulation::mm512_cmpeq_epi16_mask
#undef _mm512_cmpeq_epu16_mask
#define _mm512_cmpeq_epu16_mask ::cjk_avx512_emulation::mm512_cmpeq_epu16_mask
#undef _mm512_cmpgt_epu16_mask
#define _mm512_cmpgt_epu16_mask ::cjk_avx512_emulation::mm512_cmpgt_epu16_mask
#undef _mm512_cmplt_epu16_mask
#define _mm512_cmplt_epu16_mask ::cjk_avx512_emulation::mm512_cmplt_epu16_mask
#undef _mm256_cmpeq_epi16_mask
#define _mm256_cmpeq_epi16_mask ::cjk_avx512_emulation::mm256_cmpeq_epi16_mask
#undef _mm256_cmplt_epu16_mask
#define _mm256_cmplt_epu16_mask ::cjk_avx512_emulation::mm256_cmplt_epu16_mask
#undef _mm512_cvtepu8_epi16
#define _mm512_cvtepu8_epi16 ::cjk_avx512_emulation::mm512_cvtepu8_epi16
#undef _mm512_cvtepu16_epi32
#define _mm512_cvtepu16_epi32 ::cjk_avx512_emulation::mm512_cvtepu16_epi32
#undef _mm512_cvtepi32_epi16
#define _mm512_cvtepi32_epi16 ::cjk_avx512_emulation::mm512_cvtepi32_epi16
#undef _mm512_shuffle_epi8
#define _mm512_shuffle_epi8 ::cjk_avx512_emulation::mm512_shuffle_epi8
#undef _mm512_permutexvar_epi8
#define _mm512_permutexvar_epi8 ::cjk_avx512_emulation::mm512_permutexvar_epi8
#undef _mm512_permutex2var_epi8
#define _mm512_permutex2var_epi8 ::cjk_avx512_emulation::mm512_permutex2var_epi8
#undef _mm512_alignr_epi8
#define _mm512_alignr_epi8 ::cjk_avx512_emulation::mm512_alignr_epi8
#undef _mm512_alignr_epi32
#define _mm512_alignr_epi32 ::cjk_avx512_emulation::mm512_alignr_epi32
#undef _mm512_alignr_epi64
#define _mm512_alignr_epi64 ::cjk_avx512_emulation::mm512_alignr_epi64
#undef _mm512_maskz_compress_epi8
#define _mm512_maskz_compress_epi8 ::cjk_avx512_emulation::mm512_maskz_compress_epi8
#undef _mm512_maskz_compress_epi16
#define _mm512_maskz_compress_epi16 ::cjk_avx512_emulation::mm512_maskz_compress_epi16
#undef _mm256_maskz_compress_epi8
#define _mm256_maskz_compress_epi8 ::cjk_avx512_emulation::mm256_maskz_compress_epi8
#undef _mm512_maskz_expand_epi16
#define _mm512_maskz_expand_epi16 ::cjk_avx512_emulation::mm512_maskz_expand_epi16
