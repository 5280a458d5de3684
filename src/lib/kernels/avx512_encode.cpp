// The encoder's AVX-512 kernel (F, BW, VL, VBMI2).
//
// The source is read 64 bytes at a time, always from the start of a
// character, into one register whose compares give each byte's class as a
// bit of a 64-bit mask: 7-bit, continuation (0x80-0xBF), lead of a two- or
// three-byte form, 0xF0 and above.  A read that begins with eight 7-bit
// bytes or more has them copied, up to the first byte that is not one, by
// one masked store.  Otherwise the kernel takes the next sixteen
// characters when they are whole well-formed one-, two- and three-byte
// forms (every continuation byte where a lead byte wants one and nowhere
// else, no byte of 0xF0 or above):
//
// - three compresses (vpcompressb) by the mask of the bytes that end a
//   character gather each character's last byte, the byte before it and
//   the one before that, one character per lane;
// - masked by each character's length, those give the sixteen code points
//   in 16-bit lanes, with no range test: overlong forms give their value
//   and surrogates their own, looked up as the steps look them up;
// - each code point's code is read with one scalar load from the flat
//   reverse table, the code points taken four at a time into a general
//   register (extracting each byte from the vector cost half as
//   much again; gathers were no faster on Zen 5 and slower on Zen 4);
// - a value below 0x80 is that byte, a code point without a code the
//   substitute, any other its two-byte code, lead byte first: one more
//   compress packs those bytes and a masked store writes exactly them.
//
// Where the sixteen characters are not there (a malformed or four-byte
// form among them, the last 64 bytes of the source, the last 32 bytes of
// room), the AVX2 kernel takes what it can, and everything it leaves goes
// to the steps.  In the stopping mode, sixteen characters of which one has
// no code go to the baseline kernel, which stops in front of it.
#if defined(__x86_64__)

#if defined(CJK_AVX512_EMULATION)
#include "avx512_emulation.h" // the test build for processors without AVX-512
#else
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "kernels/baseline.h"
#include "kernels/encode_one.h"
#include "kernels/vector_encoders.h"

#if defined(CJK_AVX512_EMULATION)
#define CJK_TARGET_AVX512 __attribute__((target(CJK_AVX512_EMULATION_ISA ",bmi,bmi2,popcnt")))
#else
#define CJK_TARGET_AVX512 \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,avx2,bmi,bmi2,popcnt")))
#endif
#define CJK_AVX512_STEP CJK_TARGET_AVX512 inline __attribute__((always_inline))

// g++ 12 writes the 512-bit casts and aligns as operations on an undefined
// register and then warns that it may be used uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace cjk {
namespace {

constexpr std::ptrdiff_t kRead = 64;
constexpr unsigned kStepChars = 16;
constexpr std::ptrdiff_t kStepOutputMax = 2 * kStepChars;
constexpr unsigned kStepInputMax = 3 * kStepChars;

// Each 16-bit code's high byte, the lead byte, first.
constexpr std::array<std::uint8_t, 16> kLeadByteFirst = {1, 0, 3, 2, 5, 4, 7, 6,
                                                         9, 8, 11, 10, 13, 12, 15, 14};

// The code of each of eight code points (16-bit lanes): one entry of the
// flat table each.  The code points are taken
// four at a time into a general register, where each byte is one
// instruction away, rather than extracted from the vector one byte at a
// time.
CJK_AVX512_STEP std::uint16_t lookup_lane(const std::uint16_t* codes_of, std::uint64_t four, int k) {
    return codes_of[four >> (16 * k) & 0xFFFF];
}

CJK_AVX512_STEP __m128i lookup_codes(const std::uint16_t* codes_of, __m128i cp) {
    const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(cp));
    const auto high = static_cast<std::uint64_t>(_mm_extract_epi64(cp, 1));
    __m128i codes = _mm_cvtsi32_si128(lookup_lane(codes_of, low, 0));
    codes = _mm_insert_epi16(codes, lookup_lane(codes_of, low, 1), 1);
    codes = _mm_insert_epi16(codes, lookup_lane(codes_of, low, 2), 2);
    codes = _mm_insert_epi16(codes, lookup_lane(codes_of, low, 3), 3);
    codes = _mm_insert_epi16(codes, lookup_lane(codes_of, high, 0), 4);
    codes = _mm_insert_epi16(codes, lookup_lane(codes_of, high, 1), 5);
    codes = _mm_insert_epi16(codes, lookup_lane(codes_of, high, 2), 6);
    codes = _mm_insert_epi16(codes, lookup_lane(codes_of, high, 3), 7);
    return codes;
}

// The register moved up by n bytes (1 or 2) across its 128-bit lanes.
template <int n>
CJK_AVX512_STEP __m512i bytes_before(__m512i block) {
    const __m512i lanes_up = _mm512_alignr_epi32(block, _mm512_setzero_si512(), 12);
    return _mm512_alignr_epi8(block, lanes_up, 16 - n);
}

// Converts the sixteen characters at the start of `block` into at most
// 32 bytes at `out`; returns how many bytes of source they take, or 0,
// with nothing written, when they are not sixteen well-formed short forms.
// In the stopping mode, when one of them has no code, nothing is written
// and `without_code` is set (`out` moves on and the bytes they take are
// returned all the same: the caller takes both back).  That is found
// without a branch and off the path from the lookups to `out`: a branch on
// what the lookups give, or a longer path to where the next step writes,
// holds up the steps that follow.
//
// `partial`: the block holds only the source's last `left` bytes (fewer
// than 64, zeros after them), and the step takes the characters that lie
// whole within them, up to sixteen; a form that the end cuts is left.
template <OnError on_error, bool partial = false>
CJK_AVX512_STEP unsigned encode_sixteen(const std::uint16_t* codes_of, __m512i block, uchar*& out,
                                        __m256i subs, bool& without_code, unsigned left = kRead) {
    const std::uint64_t high = _mm512_movepi8_mask(block);
    const std::uint64_t from_c0 = _mm512_cmpge_epu8_mask(block, _mm512_set1_epi8(static_cast<char>(0xC0)));
    const std::uint64_t from_e0 = _mm512_cmpge_epu8_mask(block, _mm512_set1_epi8(static_cast<char>(0xE0)));
    const std::uint64_t from_f0 = _mm512_cmpge_epu8_mask(block, _mm512_set1_epi8(static_cast<char>(0xF0)));
    const std::uint64_t continuation = high & ~from_c0;
    // Where the seventeenth character would start if every byte that is no
    // continuation byte started one: it depends on one class only, so that
    // the next read can begin soon; the checks below decide only a branch.
    const std::uint64_t starts = ~continuation;
    auto bytes =
        static_cast<unsigned>(std::countr_zero(_pdep_u64(std::uint64_t{1} << kStepChars, starts)));
    if (!partial && bytes > kStepInputMax)
        return 0; // four-byte forms or worse
    // Well formed: a continuation byte exactly where a lead byte wants one,
    // no byte of 0xF0 or above, up to and with the next start.
    const std::uint64_t three_byte_lead = from_e0 & ~from_f0;
    const std::uint64_t wanted = (from_c0 & ~from_f0) << 1 | three_byte_lead << 2;
    unsigned chars = kStepChars;
    if constexpr (partial) {
        // The bytes after the source are zeros, each a start.  A form whose
        // continuation bytes would lie there is cut: the step ends in front
        // of the last start inside the source.
        unsigned limit = left;
        if ((wanted >> left & 3) != 0) {
            const std::uint64_t inside = starts & _bzhi_u64(~std::uint64_t{0}, left);
            if (inside == 0)
                return 0;
            limit = static_cast<unsigned>(63 - std::countl_zero(inside));
        }
        bytes = std::min(bytes, limit);
        if (bytes == 0)
            return 0;
        chars = static_cast<unsigned>(std::popcount(starts & _bzhi_u64(~std::uint64_t{0}, bytes)));
    }
    if ((((continuation ^ wanted) | from_f0) & ((std::uint64_t{2} << bytes) - 1)) != 0)
        return 0;

    // Bit i: byte i is the last of one of the sixteen characters.
    const std::uint64_t ends = starts >> 1 & ((std::uint64_t{1} << bytes) - 1);
    const auto one_byte = static_cast<__mmask16>(_pext_u64(ends & starts, ends));
    const auto three_bytes = static_cast<__mmask16>(_pext_u64(ends & three_byte_lead << 2, ends));
    const __m256i last = _mm256_cvtepu8_epi16(_mm512_castsi512_si128(_mm512_maskz_compress_epi8(ends, block)));
    const __m256i middle = _mm256_cvtepu8_epi16(
        _mm512_castsi512_si128(_mm512_maskz_compress_epi8(ends, bytes_before<1>(block))));
    const __m256i lead = _mm256_cvtepu8_epi16(
        _mm512_castsi512_si128(_mm512_maskz_compress_epi8(ends, bytes_before<2>(block))));
    // A 7-bit byte's 7 bits, a continuation byte's 6, a two-byte lead's 5
    // (its bit 5 is 0), a three-byte lead's 4.
    const __m256i cp = _mm256_or_si256(
        _mm256_and_si256(last, _mm256_set1_epi16(0x7F)),
        _mm256_or_si256(
            _mm256_maskz_slli_epi16(static_cast<__mmask16>(~one_byte),
                                    _mm256_and_si256(middle, _mm256_set1_epi16(0x3F)), 6),
            _mm256_maskz_slli_epi16(three_bytes, _mm256_and_si256(lead, _mm256_set1_epi16(0x0F)), 12)));

    const __m256i codes = _mm256_inserti128_si256(
        _mm256_castsi128_si256(lookup_codes(codes_of, _mm256_castsi256_si128(cp))),
        lookup_codes(codes_of, _mm256_extracti128_si256(cp, 1)), 1);

    // As in the steps: a value below 0x80 is that byte; no code, the
    // substitute; a code, its two bytes.
    const __mmask16 small = _mm256_cmplt_epu16_mask(cp, _mm256_set1_epi16(0x80));
    const __mmask16 unmapped = _mm256_cmpeq_epi16_mask(codes, _mm256_setzero_si256());
    const __m256i swapped =
        _mm256_shuffle_epi8(codes, _mm256_broadcastsi128_si256(_mm_loadu_si128(
                                       reinterpret_cast<const __m128i*>(kLeadByteFirst.data()))));
    // Where every character has a code, the lanes of one byte are those of
    // the 7-bit characters, which the class masks give: how far `out` moves
    // (on which the next step's stores wait) then waits on no lookup and
    // no compress.  An overlong form, whose value may be below 0x80, and
    // the rare step with a character without a code take a branch.
    __m256i value = _mm256_mask_blend_epi16(small, swapped, cp);
    const auto in_step = static_cast<__mmask16>(partial ? _bzhi_u32(0xFFFFu, chars) : 0xFFFFu);
    std::uint32_t two_bytes = static_cast<__mmask16>(~one_byte & in_step);
    if (static_cast<__mmask16>(small & in_step) != one_byte) [[unlikely]] {
        asm volatile(""); // a branch, not a select
        two_bytes = static_cast<__mmask16>(~small);
    }
    const auto bad = static_cast<__mmask16>(unmapped & ~small);
    if constexpr (on_error == OnError::substitute) {
        if (bad != 0) [[unlikely]] {
            asm volatile(""); // a branch, not a select: see above
            value = _mm256_mask_blend_epi16(bad, value, subs);
            two_bytes = static_cast<__mmask16>(~(small | unmapped));
        }
    }
    const std::uint32_t keep = 0x55555555u | _pdep_u32(two_bytes, 0xAAAAAAAAu);
    const unsigned length = chars + static_cast<unsigned>(std::popcount(two_bytes));
    std::uint32_t stored = _bzhi_u32(0xFFFFFFFFu, length);
    if constexpr (on_error == OnError::stop) {
        // None when one has no code, by a branch that valid text never
        // takes, as in the substituting mode.  (The 7-bit values have no
        // code either, their page entries being 0, so that the substitute
        // is never written.)
        if (bad != 0) [[unlikely]] {
            asm volatile(""); // a branch, not a select
            stored = 0;
            without_code = true;
        }
    }
    _mm256_mask_storeu_epi8(out, stored, _mm256_maskz_compress_epi8(keep, value));
    out += length;
    return bytes;
}

template <OnError on_error>
CJK_TARGET_AVX512 void encode_runs(const std::uint16_t* codes_of, Cursor& cursor, uchar sub) {
    const uchar* in = cursor.read;
    uchar* out = cursor.out;
    const uchar* const in_end = cursor.read_end;
    uchar* const out_end = cursor.out_end;
    const __m256i subs = _mm256_set1_epi16(sub);
    // The stopping mode: whether the last sixteen characters had one
    // without a code, and where they began and would have been written.
    // Tested at the next step, when the lookups behind it are long done.
    bool without_code = false;
    const uchar* last_step = in;
    uchar* last_out = out;
    for (;;) {
        while (in_end - in >= kRead && out_end - out >= kStepOutputMax) {
            if (on_error == OnError::stop && without_code)
                break;
            const __m512i block = _mm512_loadu_si512(in);
            const std::uint64_t high = _mm512_movepi8_mask(block);
            if (high == 0 && out_end - out >= kRead) {
                // A whole register of 7-bit bytes, by a branch of its own:
                // where the next read begins is then known before this
                // read's bytes are, and the reads of a long run overlap.
                // (Counted from the mask, as below, every read waits on the
                // last; clang, given only the count, makes it so.)
                _mm512_storeu_si512(out, block);
                in += kRead;
                out += kRead;
                continue;
            }
            if ((high & 0xFF) == 0) { // eight 7-bit bytes or more
                const auto run = std::min(static_cast<unsigned>(std::countr_zero(high)),
                                          static_cast<unsigned>(out_end - out));
                _mm512_mask_storeu_epi8(out, _bzhi_u64(~std::uint64_t{0}, run), block);
                in += run;
                out += run;
                continue;
            }
            last_out = out;
            const unsigned bytes = encode_sixteen<on_error>(codes_of, block, out, subs, without_code);
            if (bytes == 0)
                break;
            last_step = in;
            in += bytes;
        }
        if (on_error == OnError::stop && without_code) {
            // Nothing of those sixteen was written: the baseline kernel
            // goes up to the character without a code and stops there.
            cursor.read = last_step;
            cursor.out = last_out;
            kBaselineEncoder.stopping(codes_of, cursor, sub);
            return;
        }
        if (out_end - out < kStepOutputMax)
            break; // the end of the room
        if (in_end - in < kRead) {
            // The source's last bytes, read with a mask, up to sixteen
            // characters at a time: a short call needs no other set-up.
            while (in < in_end && out_end - out >= kStepOutputMax) {
                const auto left = static_cast<unsigned>(in_end - in);
                const __m512i block = _mm512_maskz_loadu_epi8(_bzhi_u64(~std::uint64_t{0}, left), in);
                const std::uint64_t high = _mm512_movepi8_mask(block);
                if ((high & 0xFF) == 0) { // as above; the zeros after the source are no part of it
                    const auto run = std::min({static_cast<unsigned>(std::countr_zero(high)), left,
                                               static_cast<unsigned>(out_end - out)});
                    _mm512_mask_storeu_epi8(out, _bzhi_u64(~std::uint64_t{0}, run), block);
                    in += run;
                    out += run;
                    continue;
                }
                last_out = out;
                const unsigned bytes =
                    encode_sixteen<on_error, true>(codes_of, block, out, subs, without_code, left);
                if (on_error == OnError::stop && without_code) {
                    cursor.read = in;
                    cursor.out = last_out;
                    kBaselineEncoder.stopping(codes_of, cursor, sub);
                    return;
                }
                if (bytes != 0) {
                    in += bytes;
                } else if (!encode_one<on_error>(codes_of, in, in_end, out, out_end, sub)) {
                    cursor.read = in; // cut by the end, or for the steps alone
                    cursor.out = out;
                    return;
                }
            }
            break;
        }
        // Not sixteen well-formed characters: the AVX2 kernel takes what it
        // can of the next 64 bytes, and this loop goes on after it.
        Cursor part{in, in + kRead, out, out_end};
        kAvx2Encoder.runs(on_error)(codes_of, part, sub);
        if (part.read == in) {
            cursor.read = in; // nothing there for a kernel: the steps go next
            cursor.out = out;
            return;
        }
        in = part.read;
        out = part.out;
    }
    cursor.read = in;
    cursor.out = out;
    if (in != in_end)
        kAvx2Encoder.runs(on_error)(codes_of, cursor, sub);
}

} // namespace

const EncoderKernel kAvx512Encoder{encode_runs<OnError::substitute>, encode_runs<OnError::stop>};

} // namespace cjk

#endif
