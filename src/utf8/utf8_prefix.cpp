#include "utf8_prefix.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#if defined(__x86_64__)
// GCC 12's AVX-512 intrinsics leave a register undefined on purpose where
// every lane is then set, which it reports as uninitialized (GCC bug
// 105593); nothing here reads an undefined lane.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#if defined(CJK_AVX512_EMULATION)
#include "avx512_emulation.h" // the test build for processors without AVX-512
#else
#include <immintrin.h>
#endif
#endif

namespace cjk {

namespace {

// ASCII, eight bytes at a time: where no vector validator runs.
std::size_t ascii_prefix(const unsigned char* bytes, std::size_t size) {
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        if (word & 0x8080808080808080u)
            break;
    }
    while (i < size && bytes[i] < 0x80)
        ++i;
    return i;
}

bool always() { return true; }

#if defined(__x86_64__)

// The start of a character that `end` cuts off in the three bytes before
// it, or `end`: what precedes `end` is well-formed but for such a cut.
std::size_t whole_characters_before(const unsigned char* bytes, std::size_t end) {
    for (std::size_t back = 1; back <= 3 && back <= end; ++back) {
        const unsigned char b = bytes[end - back];
        if (b < 0x80)
            return end;
        if (b >= 0xC0) {
            const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            return length > back ? end - back : end;
        }
    }
    return end;
}

// The classes of a byte pair that are errors, one bit each.  A pair is
// judged by three lookups, the first byte's high and low nibble and the
// second byte's high nibble, ANDed: a bit that survives all three is an
// error, but for TWO_CONTS, which is one only where no lead two or three
// bytes back asks for a continuation.
constexpr std::uint8_t kTooShort = 1 << 0;   // 11______ then 0_______ or 11______
constexpr std::uint8_t kTooLong = 1 << 1;    // 0_______ 10______
constexpr std::uint8_t kOverlong3 = 1 << 2;  // 11100000 100_____
constexpr std::uint8_t kTooLarge = 1 << 3;   // 11110100 1001____ or above, 11110101+ 10______
constexpr std::uint8_t kSurrogate = 1 << 4;  // 11101101 101_____
constexpr std::uint8_t kOverlong2 = 1 << 5;  // 1100000_ 10______
constexpr std::uint8_t kTooLarge1000 = 1 << 6;  // 11110101+ 1000____
constexpr std::uint8_t kOverlong4 = 1 << 6;  // 11110000 1000____
constexpr std::uint8_t kTwoConts = 1 << 7;   // 10______ 10______
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;  // whatever the low nibble

constexpr std::uint8_t kFirstHigh[16] = {
    kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
    kTwoConts, kTwoConts, kTwoConts, kTwoConts,
    kTooShort | kOverlong2,
    kTooShort,
    kTooShort | kOverlong3 | kSurrogate,
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4,
};
constexpr std::uint8_t kFirstLow[16] = {
    kCarry | kOverlong3 | kOverlong2 | kOverlong4,
    kCarry | kOverlong2,
    kCarry,
    kCarry,
    kCarry | kTooLarge,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
};
constexpr std::uint8_t kSecondHigh[16] = {
    kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    kTooShort, kTooShort, kTooShort, kTooShort,
};

// A block's last three bytes, which leave a character open if they are at
// least these: the next block must continue it.
constexpr std::uint8_t kOpenAtEnd[3] = {0xF0 - 1, 0xE0 - 1, 0xC0 - 1};

#define CJK_AVX2 __attribute__((target("avx2")))
#if defined(CJK_AVX512_EMULATION)
#define CJK_AVX512 __attribute__((target(CJK_AVX512_EMULATION_ISA)))
#else
#define CJK_AVX512 __attribute__((target("avx512f,avx512bw,avx2")))
#endif

CJK_AVX2 __m256i table_avx2(const std::uint8_t (&table)[16]) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
}

CJK_AVX2 std::size_t prefix_avx2(const unsigned char* bytes, std::size_t size) {
    const __m256i first_high = table_avx2(kFirstHigh), first_low = table_avx2(kFirstLow),
                  second_high = table_avx2(kSecondHigh), nibble = _mm256_set1_epi8(0x0F);
    std::uint8_t open_at_end[32];
    std::memset(open_at_end, 0xFF, sizeof open_at_end);
    std::memcpy(open_at_end + 29, kOpenAtEnd, 3);
    const __m256i open_limit = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(open_at_end));
    const __m256i third = _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)),
                  fourth = _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)),
                  high_bit = _mm256_set1_epi8(static_cast<char>(0x80));
    __m256i previous = _mm256_setzero_si256(), left_open = _mm256_setzero_si256();
    std::size_t at = 0;
    for (; at + 32 <= size; at += 32) {
        const __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
        if (_mm256_movemask_epi8(input) == 0) {
            if (!_mm256_testz_si256(left_open, left_open))
                break;  // ASCII where a character had to go on
            previous = input;
            continue;
        }
        // The input shifted by one, two and three bytes, the previous
        // block's last bytes coming in.
        const __m256i carried = _mm256_permute2x128_si256(previous, input, 0x21);
        const __m256i prev1 = _mm256_alignr_epi8(input, carried, 15);
        const __m256i prev2 = _mm256_alignr_epi8(input, carried, 14);
        const __m256i prev3 = _mm256_alignr_epi8(input, carried, 13);
        const __m256i classes = _mm256_and_si256(
            _mm256_and_si256(
                _mm256_shuffle_epi8(first_high, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble)),
                _mm256_shuffle_epi8(first_low, _mm256_and_si256(prev1, nibble))),
            _mm256_shuffle_epi8(second_high, _mm256_and_si256(_mm256_srli_epi16(input, 4), nibble)));
        const __m256i must_continue = _mm256_and_si256(
            _mm256_or_si256(_mm256_subs_epu8(prev2, third), _mm256_subs_epu8(prev3, fourth)),
            high_bit);
        const __m256i error = _mm256_xor_si256(must_continue, classes);
        if (!_mm256_testz_si256(error, error))
            break;
        left_open = _mm256_subs_epu8(input, open_limit);
        previous = input;
    }
    return whole_characters_before(bytes, at);
}

bool avx2_available() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

CJK_AVX512 __m512i table_avx512(const std::uint8_t (&table)[16]) {
    return _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
}

CJK_AVX512 std::size_t prefix_avx512(const unsigned char* bytes, std::size_t size) {
    const __m512i first_high = table_avx512(kFirstHigh), first_low = table_avx512(kFirstLow),
                  second_high = table_avx512(kSecondHigh), nibble = _mm512_set1_epi8(0x0F);
    std::uint8_t open_at_end[64];
    std::memset(open_at_end, 0xFF, sizeof open_at_end);
    std::memcpy(open_at_end + 61, kOpenAtEnd, 3);
    const __m512i open_limit = _mm512_loadu_si512(open_at_end);
    const __m512i third = _mm512_set1_epi8(static_cast<char>(0xE0 - 0x80)),
                  fourth = _mm512_set1_epi8(static_cast<char>(0xF0 - 0x80)),
                  high_bit = _mm512_set1_epi8(static_cast<char>(0x80));
    __m512i previous = _mm512_setzero_si512(), left_open = _mm512_setzero_si512();
    std::size_t at = 0;
    for (; at + 64 <= size; at += 64) {
        const __m512i input = _mm512_loadu_si512(bytes + at);
        if (_mm512_movepi8_mask(input) == 0) {
            if (_mm512_test_epi8_mask(left_open, left_open) != 0)
                break;  // ASCII where a character had to go on
            previous = input;
            continue;
        }
        // Each 16-byte lane with the one before it: the previous block's
        // last lane, then this block's first three.
        const __m512i carried = _mm512_alignr_epi64(input, previous, 6);
        const __m512i prev1 = _mm512_alignr_epi8(input, carried, 15);
        const __m512i prev2 = _mm512_alignr_epi8(input, carried, 14);
        const __m512i prev3 = _mm512_alignr_epi8(input, carried, 13);
        const __m512i classes = _mm512_and_si512(
            _mm512_and_si512(
                _mm512_shuffle_epi8(first_high, _mm512_and_si512(_mm512_srli_epi16(prev1, 4), nibble)),
                _mm512_shuffle_epi8(first_low, _mm512_and_si512(prev1, nibble))),
            _mm512_shuffle_epi8(second_high, _mm512_and_si512(_mm512_srli_epi16(input, 4), nibble)));
        const __m512i must_continue = _mm512_and_si512(
            _mm512_or_si512(_mm512_subs_epu8(prev2, third), _mm512_subs_epu8(prev3, fourth)),
            high_bit);
        if (_mm512_cmpneq_epi8_mask(must_continue, classes) != 0)
            break;
        left_open = _mm512_subs_epu8(input, open_limit);
        previous = input;
    }
    return whole_characters_before(bytes, at);
}

bool avx512_available() {
    __builtin_cpu_init();
#if defined(CJK_AVX512_EMULATION)
    // The test build whose AVX-512 instructions are done in software (over
    // AVX2) where the processor has none.
    return __builtin_cpu_supports("avx2");
#endif
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

constexpr Utf8Validator kValidators[] = {
    {"baseline", always, ascii_prefix},
    {"avx2", avx2_available, prefix_avx2},
    {"avx512", avx512_available, prefix_avx512},
};

#else

constexpr Utf8Validator kValidators[] = {{"baseline", always, ascii_prefix}};

#endif

Utf8PrefixFunction choose() {
    const Utf8Validator* best = &kValidators[0];
    for (const Utf8Validator& validator : kValidators)
        if (validator.available())
            best = &validator;
    if (const char* pinned = std::getenv("CJKCODESHIMS_KERNEL")) {
        const std::string_view name = std::string_view(pinned) == "scalar" ? "baseline" : pinned;
        for (const Utf8Validator& validator : kValidators)
            if (name == validator.name && validator.available())
                return validator.prefix;
    }
    return best->prefix;
}

} // namespace

std::span<const Utf8Validator> utf8_validators() { return kValidators; }

Utf8PrefixFunction chosen_utf8_prefix() {
    static const Utf8PrefixFunction chosen = choose();
    return chosen;
}

} // namespace cjk
