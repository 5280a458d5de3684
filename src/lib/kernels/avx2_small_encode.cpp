// The avx2r encoder's way through a small call (32 to 64 source bytes, a
// streaming caller's usual piece) of Korean text, and of Chinese text that
// begins with a wide character (substituting.h decides).
//
// In such a call the whole-text kernel's sixteen-character steps never
// run, and the baseline loop branches on each character's length: Korean
// puts a space after every two to four syllables, and that loop
// mispredicts at most of them, several times a call.  Here no branch
// depends on a character:
//
// - the call's bytes are classified once (continuation byte, lead byte of
//   a two- or three-byte form, 0xF0 and above), from two 32-byte loads, its
//   first and its last 32 bytes, so nothing past its end is read; the
//   stretch of whole well-formed one-, two- and three-byte forms from its
//   start gives every character's start;
// - groups of up to eight characters follow: two windows of four, each
//   cut by kWindowSteps (utf8_windows.h) from the starts alone, so that a
//   group's place waits for two table loads, not for the last group's
//   bytes.  A window that would reach past the end of the source is read
//   as the source's last 16 bytes, shuffled down.  Where more than eight
//   characters are left, two such groups go as one of sixteen (one round
//   of the loop, one packing, two stores): a 64-byte call of Korean text
//   (some 24 characters) then takes two rounds instead of three or four,
//   and mispredicts its last one less often;
// - each code point's code is read from the flat reverse table with a
//   scalar load, and the group's bytes are chosen and packed by vector
//   compares and one table shuffle, as in the whole-text kernel, and
//   stored exactly.
//
// A group that begins with eight 7-bit bytes is a run of them, copied.  A
// call that begins so (mostly 7-bit text) goes to the baseline at once,
// whose runs are faster there.  What the groups leave (the last character,
// a lack of room, forms of four bytes or more, a byte that begins no
// sequence, and in the stopping mode a group with a code point without a
// code) goes to the baseline's small-call loop, which takes it as far as
// the steps would.
#if defined(__x86_64__)

#include "kernels/avx2_small_encode.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/ascii_run.h"
#include "kernels/avx2_encode_steps.h"
#include "kernels/baseline_encode_runs.h"
#include "kernels/utf8_windows.h"

namespace cjk {
namespace {

// The 16 bytes at `at`, or as many as lie before `end` followed by zeros,
// read without going past `end` (at least 16 bytes readable before it).
CJK_AVX2_STEP __m128i window_at(const uchar* at, const uchar* end) {
    const uchar* const from = std::min(at, end - 16);
    return _mm_shuffle_epi8(load16(from), load16(&kSlide[16 + (at - from)]));
}

// A window read without going past `end`.
struct WindowBefore {
    const uchar* end;
    CJK_AVX2_STEP __m128i operator()(const uchar* at) const { return window_at(at, end); }
};

// The first characters (at most eight) of `starts` (bit i: a character
// starts at byte i of `at`; the bit after the last closes it), whose bytes
// lie before `end`.
CJK_AVX2_STEP Group mixed_group(const uchar* at, const uchar* end, std::uint64_t starts) {
    return window_group(at, starts, WindowBefore{end});
}

// How many of the first `span` bytes (32 to 64) are whole well-formed one-,
// two- and three-byte forms, from their classes (bit i for byte i; none
// set at or past `span`): a form that the span cuts is left out.
CJK_AVX2_STEP unsigned well_formed_prefix(std::uint64_t high, std::uint64_t continuation,
                                           std::uint64_t from_e0, std::uint64_t from_f0,
                                           unsigned span) {
    const std::uint64_t short_leads = high & ~continuation & ~from_f0;
    const std::uint64_t lead3 = from_e0 & ~from_f0;
    // The bytes that must be continuation bytes, inside the span; and
    // whether the last form wants one past it.
    const std::uint64_t wanted = short_leads << 1 | lead3 << 2;
    const bool cut = ((short_leads >> (span - 1)) | (lead3 >> (span - 2))) & 1;
    const std::uint64_t wrong = ((continuation ^ wanted) | from_f0) & (~std::uint64_t{0} >> (64 - span));
    const unsigned first_wrong = wrong != 0 ? static_cast<unsigned>(std::countr_zero(wrong)) : span;
    if (!(wrong != 0 ? (wanted >> first_wrong & 1) != 0 : cut))
        return first_wrong; // everything before it is whole
    // A form missing a continuation byte there: the stretch ends in front
    // of its lead byte.
    const std::uint64_t starts_before = _bzhi_u64(~continuation, first_wrong);
    return static_cast<unsigned>(63 - std::countl_zero(starts_before));
}

// The classes of the source's bytes, bit i for byte i (32 to 64 bytes,
// read as its first and its last 32).
struct SourceClasses {
    std::uint64_t high;
    std::uint64_t continuation;
    std::uint64_t from_e0;
    std::uint64_t from_f0;
};

CJK_AVX2_STEP std::uint64_t both_masks(__m256i first, __m256i last, unsigned last_at) {
    return std::uint64_t{byte_mask(first)} | std::uint64_t{byte_mask(last)} << last_at;
}

CJK_AVX2_STEP SourceClasses classify(const uchar* in, unsigned span) {
    const __m256i first = load32(in);
    const __m256i last = load32(in + span - kBlock);
    const unsigned at = span - kBlock;
    const __m256i below_c0 = _mm256_set1_epi8(-64); // signed: 0x80-0xBF are below it
    const __m256i above_df = _mm256_set1_epi8(static_cast<char>(0xDF));
    const __m256i above_ef = _mm256_set1_epi8(static_cast<char>(0xEF));
    const std::uint64_t high = both_masks(first, last, at);
    return {high,
            both_masks(_mm256_cmpgt_epi8(below_c0, first), _mm256_cmpgt_epi8(below_c0, last), at),
            high & both_masks(_mm256_cmpgt_epi8(first, above_df),
                              _mm256_cmpgt_epi8(last, above_df), at),
            high & both_masks(_mm256_cmpgt_epi8(first, above_ef),
                              _mm256_cmpgt_epi8(last, above_ef), at)};
}

// Two groups of up to eight characters (the second empty unless the first
// holds eight) as one, so that a call takes one round of the loop and its
// set-up per sixteen characters, not per eight.  As encode_group
// otherwise: in the stopping mode, when one of the code points has no
// code, nothing is written and 0 returned.
template <OnError on_error>
CJK_AVX2_STEP unsigned encode_two_groups(const std::uint16_t* codes_of, const Group& first,
                                         const Group& second, uchar* out, __m256i subs) {
    SixteenBytes packed;
    if (!pack_sixteen<on_error, false>(codes_of, first.code_points, second.code_points,
                                       first.chars, second.chars, subs, packed))
        return 0;
    if (packed.length >= 16) {
        store_sixteen(packed, out);
    } else {
        alignas(16) uchar staged[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(staged), packed.head);
        copy_short(staged, out, packed.length);
    }
    return packed.length;
}

template <OnError on_error>
CJK_TARGET_AVX2 void encode_small(const std::uint16_t* codes_of, Cursor& cursor, uchar sub) {
    const uchar* const start = cursor.read;
    const uchar* const in_end = cursor.read_end;
    uchar* out = cursor.out;
    uchar* const out_end = cursor.out_end;
    const auto span = static_cast<unsigned>(in_end - start);
    unsigned at = 0; // bytes taken
    if (small_call_begins_wide(start, span)) {
        // Where every character of the call starts, found once: each
        // group's place then follows from the last one's by two table
        // loads, not by its bytes.
        const SourceClasses c = classify(start, span);
        const unsigned prefix =
            well_formed_prefix(c.high, c.continuation, c.from_e0, c.from_f0, span);
        // Bit i: a character starts at byte i.
        const std::uint64_t starts = _bzhi_u64(~c.continuation, prefix);
        const __m128i subs = _mm_set1_epi8(static_cast<char>(sub));
        while (at < prefix && out_end - out >= kGroupOutputMax) {
            const std::uint64_t high = at < 64 ? c.high >> at : 0;
            if ((high & 0xFF) == 0) {
                // Seven-bit bytes first: as many as lie before the first other one.
                const auto run = std::min({static_cast<unsigned>(std::countr_zero(
                                               high | (prefix - at >= 64 ? 0 : std::uint64_t{1} << (prefix - at)))),
                                           static_cast<unsigned>(out_end - out)});
                const uchar* const in = start + at;
                if (run >= 16) {
                    for (unsigned done = 0; done + 16 < run; done += 16)
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), load16(in + done));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + run - 16),
                                     load16(in + run - 16));
                } else {
                    copy_short(in, out, run);
                }
                at += run;
                out += run;
                continue;
            }
            // The starts from here on, and a bit that closes the last
            // character (at 0 when it would be at 64, where bit 0 is set
            // anyway: past the windows' reach).
            const std::uint64_t ahead = starts >> at | std::uint64_t{1} << ((prefix - at) & 63);
            const Group group = mixed_group(start + at, in_end, ahead);
            unsigned written;
            unsigned bytes = group.bytes;
            if (static_cast<unsigned>(std::popcount(ahead)) > kGroupChars + 1 &&
                out_end - out >= 2 * kGroupOutputMax) {
                const Group next =
                    mixed_group(start + at + group.bytes, in_end, ahead >> group.bytes);
                written = encode_two_groups<on_error>(codes_of, group, next, out,
                                                      _mm256_set1_epi8(static_cast<char>(sub)));
                bytes += next.bytes;
            } else {
                written = encode_group<on_error, true>(codes_of, group, out, subs);
            }
            if (on_error == OnError::stop && written == 0)
                break;
            at += bytes;
            out += written;
        }
    }
    cursor.read = start + at;
    cursor.out = out;
    // Mostly the call ends here, or in front of a character that the end
    // cuts, where the baseline would take nothing either.
    if (at == span)
        return;
    if (const int length = utf8_sequence_length(start[at]);
        length > static_cast<int>(span - at) && out != out_end)
        return;
    baseline_encoding::encode_runs<on_error, true>(codes_of, cursor, sub);
}

} // namespace

void avx2r_encode_small_substituting(const std::uint16_t* codes, Cursor& cursor, uchar sub) {
    encode_small<OnError::substitute>(codes, cursor, sub);
}
void avx2r_encode_small_stopping(const std::uint16_t* codes, Cursor& cursor, uchar sub) {
    encode_small<OnError::stop>(codes, cursor, sub);
}

} // namespace cjk

#endif
