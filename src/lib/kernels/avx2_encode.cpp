// The encoder's AVX2 kernel.
//
// The source is read 32 bytes at a time.  A block that begins with 7-bit
// bytes has them copied, up to the first byte that is not one.  A block
// that begins with eight three-byte forms (one compare against the marks
// such a run has) has them converted together: a permute and a shuffle
// spread them over eight 32-bit lanes, masks and shifts give the code
// points, and if all eight have a code the 16 bytes are stored at once.
// Otherwise each byte is classified (continuation 0x80-0xBF, lead of a
// two- or three-byte form, 0xF0 and above), and from those masks follows
// how far the block holds only well-formed one-, two- and three-byte forms
// (every continuation byte where a lead byte wants one and nowhere else).
// Up to eight characters of that stretch are then converted together:
//
// - two windows of 12 bytes (utf8_windows.h) spread them over eight lanes;
// - each character becomes one byte (a value below 0x80, which the steps
//   also write as one byte whatever its form; or the substitute, for a
//   code point without a code, surrogates among them) or two (its code,
//   lead byte first), and one shuffle per window packs those bytes;
// - the bytes are stored exactly, never past the last one converted.
//
// The reverse index is read one code point at a time (two dependent loads
// each): gathers took longer on the processor measured.
//
// Everything else is left to the steps: four- to six-byte forms, forms
// with a continuation byte missing or one too many, bytes that begin no
// sequence.  The last 32 bytes of the source and the last 16 bytes of room
// go to the baseline kernel, whose loop leaves the source's last
// sequences and the room's last bytes to the steps.
#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "kernels/ascii_run.h"
#include "kernels/baseline.h"
#include "kernels/utf8_windows.h"

#define CJK_TARGET_AVX2 __attribute__((target("avx2,bmi,bmi2")))

namespace cjk {
namespace {

constexpr std::ptrdiff_t kBlock = 32;
constexpr std::ptrdiff_t kStepOutputMax = 16; // eight characters of two bytes

// A slot without a page reads as this page, where nothing is encoded.
constexpr ReversePage kNoPage{};

// Lane k of a packed window keeps byte 4k of its lane (one byte) or bytes
// 4k+1 then 4k (a code: its high byte, the lead byte, first), by the bit k
// of the mask of two-byte lanes.
constexpr std::array<ShuffleControl, 16> make_pack_controls() {
    std::array<ShuffleControl, 16> controls{};
    for (unsigned mask = 0; mask < 16; ++mask) {
        controls[mask].fill(kZeroByte);
        unsigned at = 0;
        for (unsigned k = 0; k < kWindowChars; ++k) {
            if (mask >> k & 1)
                controls[mask][at++] = static_cast<std::uint8_t>(4 * k + 1);
            controls[mask][at++] = static_cast<std::uint8_t>(4 * k);
        }
    }
    return controls;
}
constexpr std::array<ShuffleControl, 16> kPackControls = make_pack_controls();
constexpr std::uint8_t kTwoByteLanes[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// Loaded at offset 16 - n, a control that moves bytes up by n (zeros
// below); at offset n, one that moves them down by n.
constexpr std::array<std::uint8_t, 48> make_slide() {
    std::array<std::uint8_t, 48> slide{};
    for (unsigned i = 0; i < slide.size(); ++i)
        slide[i] = i >= 16 && i < 32 ? static_cast<std::uint8_t>(i - 16) : kZeroByte;
    return slide;
}
constexpr std::array<std::uint8_t, 48> kSlide = make_slide();

// Where eight three-byte forms lie in a block: the bits that mark lead
// and continuation bytes, and their values.
constexpr std::array<std::uint8_t, 32> make_three_byte_marks(std::uint8_t lead, std::uint8_t cont) {
    std::array<std::uint8_t, 32> marks{};
    for (unsigned i = 0; i < 24; ++i)
        marks[i] = i % 3 == 0 ? lead : cont;
    return marks;
}
constexpr std::array<std::uint8_t, 32> kThreeByteMarkMasks = make_three_byte_marks(0xF0, 0xC0);
constexpr std::array<std::uint8_t, 32> kThreeByteMarks = make_three_byte_marks(0xE0, 0x80);
constexpr unsigned kFourThreeByteForms = 0xFF; // four characters of length 3
// Per half: the four codes' bytes, high byte first, in the low 8 bytes.
constexpr std::array<std::uint8_t, 32> kCodesBigEndian = {
    1, 0, 5, 4, 9, 8, 13, 12, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    1, 0, 5, 4, 9, 8, 13, 12, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

CJK_TARGET_AVX2 __m128i load16(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

CJK_TARGET_AVX2 __m256i load32(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

CJK_TARGET_AVX2 std::uint32_t byte_mask(__m256i flags) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(flags));
}

// Copies the n (1 to 32) 7-bit bytes at the start of the block, exactly.
CJK_TARGET_AVX2 void copy_run(const uchar* in, __m256i block, uchar* out, unsigned n) {
    if (n == kBlock) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), block);
    } else if (n >= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(block));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n - 16), load16(in + n - 16));
    } else {
        copy_short(in, out, n);
    }
}

// How many bytes from the start of the block are whole well-formed one-,
// two- and three-byte forms (0 when the first byte begins none).
CJK_TARGET_AVX2 unsigned well_formed_prefix(__m256i block, std::uint64_t& continuations) {
    const std::uint64_t high = byte_mask(block);
    // Signed comparisons: 0x80-0xBF are the bytes below (int8) 0xC0 = -64.
    const std::uint64_t cont = byte_mask(_mm256_cmpgt_epi8(_mm256_set1_epi8(-64), block));
    const std::uint64_t from_e0 =
        high & byte_mask(_mm256_cmpgt_epi8(block, _mm256_set1_epi8(static_cast<char>(0xDF))));
    const std::uint64_t from_f0 =
        high & byte_mask(_mm256_cmpgt_epi8(block, _mm256_set1_epi8(static_cast<char>(0xEF))));
    const std::uint64_t short_leads = high & ~cont & ~from_f0; // 0xC0-0xEF
    const std::uint64_t lead3 = from_e0 & ~from_f0;
    // The bytes that must be continuation bytes, after the block too.
    const std::uint64_t wanted = short_leads << 1 | lead3 << 2;
    const std::uint64_t wrong = ((cont ^ wanted) & 0xFFFFFFFF) | from_f0;
    const auto first_wrong = static_cast<unsigned>(std::countr_zero(wrong | std::uint64_t{1} << 32));
    continuations = cont;
    if ((wanted >> first_wrong & 1) == 0)
        return first_wrong; // everything before it is whole
    // A form missing a continuation byte there (or cut by the end of the
    // block): the stretch ends in front of its lead byte.
    const std::uint64_t starts_before = ~cont & ((std::uint64_t{1} << first_wrong) - 1);
    return static_cast<unsigned>(63 - std::countl_zero(starts_before));
}

// The code points of forms spread one per 32-bit lane as last byte,
// middle byte, lead byte (zero where a form is shorter): the continuation
// bytes' 6 bits, a two-byte lead's 5 (its bit 5 is 0), a three-byte lead's 4.
CJK_TARGET_AVX2 __m256i code_points(__m256i forms) {
    return _mm256_or_si256(
        _mm256_and_si256(forms, _mm256_set1_epi32(0x7F)),
        _mm256_or_si256(_mm256_srli_epi32(_mm256_and_si256(forms, _mm256_set1_epi32(0x3F00)), 2),
                        _mm256_srli_epi32(_mm256_and_si256(forms, _mm256_set1_epi32(0x0F0000)), 4)));
}

// The codes of eight code points (below 0x10000, one per 32-bit lane):
// the two dependent reads of the reverse lookup, a null slot read as the
// empty page.  (Gathers do the same in fewer instructions, but took longer
// on the processor measured, an AMD EPYC.)  The codes go back into the
// vector register by register: stored one by one and loaded whole, the
// load would wait for the stores to complete.
CJK_TARGET_AVX2 __m256i lookup_codes(const ReverseSlot* index, __m256i cp) {
    alignas(32) std::uint32_t points[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(points), cp);
    int codes[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
        const std::uint16_t* page = index[points[k] >> 8];
        codes[k] = (page != nullptr ? page : kNoPage)[points[k] & 0xFF];
    }
    return _mm256_setr_epi32(codes[0], codes[1], codes[2], codes[3], codes[4], codes[5], codes[6],
                             codes[7]);
}

// Converts the characters of `prefix` well-formed bytes, at most eight of
// them, into at most 16 bytes at `out`; moves both positions on.
CJK_TARGET_AVX2 void convert_step(const ReverseSlot* index, const uchar*& in, uchar*& out,
                                  unsigned prefix, std::uint64_t continuations, __m256i sub) {
    // Bit i: a character starts at byte i; bit `prefix` closes the last one.
    const std::uint64_t starts = (~continuations & ((std::uint64_t{1} << prefix) - 1)) |
                                 std::uint64_t{1} << prefix;
    const WindowStep& first = kWindowSteps[starts >> 1 & 0xFFF];
    const WindowStep& second = kWindowSteps[starts >> (first.bytes + 1) & 0xFFF];

    // Both windows lie within the block: 12 + 16 bytes at most.
    const __m256i windows = _mm256_inserti128_si256(_mm256_castsi128_si256(load16(in)),
                                                    load16(in + first.bytes), 1);
    const __m256i spread = _mm256_inserti128_si256(
        _mm256_castsi128_si256(load16(kWindowPatterns[first.pattern].data())),
        load16(kWindowPatterns[second.pattern].data()), 1);
    const __m256i cp = code_points(_mm256_shuffle_epi8(windows, spread));

    const __m256i code = lookup_codes(index, cp);

    // As in the steps: a value below 0x80 is that byte; no code, the
    // substitute; a code, its two bytes.  A lane without a character
    // holds 0, a one-byte lane, that packs into the bytes not stored.
    const __m256i small = _mm256_cmpgt_epi32(_mm256_set1_epi32(0x80), cp);
    const __m256i unmapped = _mm256_cmpeq_epi32(code, _mm256_setzero_si256());
    const __m256i value =
        _mm256_blendv_epi8(_mm256_blendv_epi8(code, sub, unmapped), cp, small);
    const unsigned two_bytes =
        ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_or_si256(small, unmapped)))) &
        0xFF;
    const unsigned two_first = two_bytes & 0xF;
    const unsigned two_second = two_bytes >> 4;
    const __m256i pack = _mm256_inserti128_si256(
        _mm256_castsi128_si256(load16(kPackControls[two_first].data())),
        load16(kPackControls[two_second].data()), 1);
    const __m256i packed = _mm256_shuffle_epi8(value, pack);
    const unsigned length_first = first.chars + kTwoByteLanes[two_first];
    const unsigned length = length_first + second.chars + kTwoByteLanes[two_second];
    // The second window's bytes right after the first's (beyond its
    // length the first window's packed bytes are zero).
    const __m128i bytes = _mm_or_si128(
        _mm256_castsi256_si128(packed),
        _mm_shuffle_epi8(_mm256_extracti128_si256(packed, 1), load16(&kSlide[16 - length_first])));

    if (length >= 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + length - 8),
                         _mm_shuffle_epi8(bytes, load16(&kSlide[16 + length - 8])));
    } else {
        alignas(16) uchar staged[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(staged), bytes);
        copy_short(staged, out, length);
    }
    in += first.bytes + second.bytes;
    out += length;
}

// Eight three-byte forms at the start of the block, each of a code point
// with a code: the common case of CJK text, converted into 16 bytes without
// the windows' tables.  False, with nothing written, for anything else.
CJK_TARGET_AVX2 bool convert_three_byte_run(const ReverseSlot* index, __m256i block, uchar* out) {
    const __m256i marks = _mm256_and_si256(block, load32(kThreeByteMarkMasks.data()));
    if ((byte_mask(_mm256_cmpeq_epi8(marks, load32(kThreeByteMarks.data()))) & 0xFFFFFF) != 0xFFFFFF)
        return false;
    // Bytes 0-15 in the low lane, 12-27 in the high one: four forms each.
    const __m256i windows = _mm256_permutevar8x32_epi32(block, _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6));
    const __m256i spread = _mm256_broadcastsi128_si256(load16(kWindowPatterns[kFourThreeByteForms].data()));
    const __m256i cp = code_points(_mm256_shuffle_epi8(windows, spread));
    const __m256i code = lookup_codes(index, cp);
    // Overlong forms of values below 0x80 are single bytes, and code
    // points without a code single substitutes: both for the general step.
    const __m256i single = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(0x80), cp),
                                           _mm256_cmpeq_epi32(code, _mm256_setzero_si256()));
    if (_mm256_movemask_ps(_mm256_castsi256_ps(single)) != 0)
        return false;
    // Each lane's code high byte first, then the halves' eight bytes side by side.
    const __m256i bytes = _mm256_shuffle_epi8(code, load32(kCodesBigEndian.data()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, 0b1000)));
    return true;
}

CJK_TARGET_AVX2 void encode_runs(const ReverseSlot* index, Cursor& cursor, uchar sub) {
    const uchar* in = cursor.read;
    uchar* out = cursor.out;
    const __m256i subs = _mm256_set1_epi32(sub);
    bool stopped = false;
    while (cursor.read_end - in >= kBlock && cursor.out_end - out >= kStepOutputMax) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const std::uint32_t high = byte_mask(block);
        if ((high & 1) == 0) {
            const auto run = std::min(
                static_cast<unsigned>(std::countr_zero(std::uint64_t{high} | std::uint64_t{1} << 32)),
                static_cast<unsigned>(cursor.out_end - out));
            copy_run(in, block, out, run);
            in += run;
            out += run;
            continue;
        }
        if (convert_three_byte_run(index, block, out)) {
            in += 24;
            out += 16;
            continue;
        }
        std::uint64_t continuations;
        const unsigned prefix = well_formed_prefix(block, continuations);
        if (prefix == 0) {
            stopped = true; // the steps take what is there
            break;
        }
        convert_step(index, in, out, prefix, continuations, subs);
    }
    cursor.read = in;
    cursor.out = out;
    if (!stopped)
        kBaselineEncoder.runs(index, cursor, sub);
}

} // namespace

const EncoderKernel kAvx2Encoder{encode_runs};

} // namespace cjk

#endif
