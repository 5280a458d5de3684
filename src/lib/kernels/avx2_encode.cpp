// The encoder's AVX2 kernel.
//
// The source is read from the start of a character.  A read that begins
// with eight 7-bit bytes or more has them copied, up to the first byte that
// is not one.  Otherwise the kernel takes the next sixteen characters
// together when the next 64 bytes hold that many whole well-formed one-,
// two- and three-byte forms, and spreads their code points over 32-bit
// lanes, eight per register:
//
// - sixteen three-byte forms (compares against the marks such a run has,
//   the common case of CJK text) by one fixed permute and shuffle per eight;
// - any other mix from the bytes' classes (continuation 0x80-0xBF, lead of
//   a two- or three-byte form, 0xF0 and above, by a table shuffle of their
//   high four bits): every continuation byte where a lead byte wants one
//   and nowhere else, then four 12-byte windows of four characters each,
//   cut by the tables of utf8_windows.h.  Where each window and the next
//   read begin follows from the continuation bytes alone (bit deposit), so
//   that a read does not wait for the last one's tables.
//
// A form's bits are taken without a range test, as the core's fold takes
// them: overlong forms give their value, a surrogate its own, and both are
// looked up as the steps look them up.  Each code point's code is then read
// with one scalar load from the flat reverse table, the code points taken
// two at a time into a general register (gathers took longer on an AMD
// EPYC Zen 4 and were no faster on Zen 5).
// Vector compares decide each character's bytes as the steps do: a value
// below 0x80 is that byte, a code point without a code the substitute,
// any other its two-byte code, lead byte first.  A shuffle from a table
// indexed by which lanes give two bytes packs each eight, and the sixteen
// characters' 16 to 32 bytes go out as their first and their last 16,
// never past the last byte converted.
//
// Where sixteen characters are not there, eight or fewer from the next 32
// bytes are taken the same way, as far as they are whole well-formed short
// forms.  Anything else at the start of a read is taken as one character
// the way the steps take it (encode_one.h; four- to six-byte forms, forms
// with a continuation byte missing or one too many), unless only the steps
// may take it (a byte that begins no sequence).  The last 32 bytes of the
// source and the last 16 bytes of room go to the baseline kernel, which
// takes them as far as the steps would.
//
// In the stopping mode, sixteen or eight characters of which one has no
// code are not written; what is left then goes to the baseline kernel,
// which stops in front of that character.
//
// The kernel comes twice, by a template parameter: `avx2` as above, and
// `avx2r` for the processors that run PDEP and PEXT in microcode (AMD
// before Zen 3, where those cost tens of cycles each).  There the windows'
// starts follow one another through kWindowSteps (four dependent loads,
// the fifth, ninth, thirteenth and seventeenth character's start; a window
// of fewer than four characters means a gap of continuation bytes, no
// short form; where eight three-byte forms begin the read, the eight go
// as a group instead), and the mask of two-byte lanes comes from a pack.
#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/ascii_run.h"
#include "kernels/avx2_encode_steps.h"
#include "kernels/avx2_small_encode.h"
#include "kernels/baseline.h"
#include "kernels/encode_one.h"
#include "kernels/utf8_windows.h"
#include "kernels/vector_encoders.h"

namespace cjk {
namespace {

// Where sixteen three-byte forms lie in 48 bytes: the bits that mark lead
// and continuation bytes, and their values.
constexpr std::array<std::uint8_t, 48> make_three_byte_marks(std::uint8_t lead, std::uint8_t cont) {
    std::array<std::uint8_t, 48> marks{};
    for (unsigned i = 0; i < marks.size(); ++i)
        marks[i] = i % 3 == 0 ? lead : cont;
    return marks;
}
constexpr std::array<std::uint8_t, 48> kThreeByteMarkMasks = make_three_byte_marks(0xF0, 0xC0);
constexpr std::array<std::uint8_t, 48> kThreeByteMarks = make_three_byte_marks(0xE0, 0x80);
constexpr unsigned kFourThreeByteForms = 0xFF; // four characters of length 3

// Copies the n (1 to 32) 7-bit bytes at the start of the block, exactly.
CJK_AVX2_STEP void copy_run(const uchar* in, __m256i block, uchar* out, unsigned n) {
    if (n == kBlock) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), block);
    } else if (n >= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(block));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n - 16), load16(in + n - 16));
    } else {
        copy_short(in, out, n);
    }
}

// The classes of 32 bytes, bit i for byte i.
struct ByteClasses {
    std::uint64_t high;         // 0x80 and above
    std::uint64_t continuation; // 0x80-0xBF
    std::uint64_t from_e0;      // 0xE0 and above
    std::uint64_t from_f0;      // 0xF0 and above: no short form
};

CJK_AVX2_STEP ByteClasses classify(__m256i block) {
    // Signed comparisons: 0x80-0xBF are the bytes below (int8) 0xC0 = -64.
    const std::uint64_t high = byte_mask(block);
    return {high, byte_mask(_mm256_cmpgt_epi8(_mm256_set1_epi8(-64), block)),
            high & byte_mask(_mm256_cmpgt_epi8(block, _mm256_set1_epi8(static_cast<char>(0xDF)))),
            high & byte_mask(_mm256_cmpgt_epi8(block, _mm256_set1_epi8(static_cast<char>(0xEF))))};
}

// How many of the first `span` bytes (at most 62) described by `c` are
// whole well-formed one-, two- and three-byte forms (0 when the first byte
// begins none).  The classes must cover two bytes past the span, where the
// last forms' continuation bytes may lie.
CJK_AVX2_STEP unsigned well_formed_prefix(const ByteClasses& c, unsigned span) {
    const std::uint64_t short_leads = c.high & ~c.continuation & ~c.from_f0; // 0xC0-0xEF
    const std::uint64_t lead3 = c.from_e0 & ~c.from_f0;
    // The bytes that must be continuation bytes.
    const std::uint64_t wanted = short_leads << 1 | lead3 << 2;
    const std::uint64_t in_span = (std::uint64_t{1} << (span + 2)) - 1;
    const std::uint64_t wrong = ((c.continuation ^ wanted) | c.from_f0) & in_span;
    const auto first_wrong = std::min(static_cast<unsigned>(std::countr_zero(wrong)), span);
    if ((wanted >> first_wrong & 1) == 0)
        return first_wrong; // everything before it is whole
    // A form missing a continuation byte there (or cut by the end of the
    // span): the stretch ends in front of its lead byte.
    const std::uint64_t starts_before = ~c.continuation & ((std::uint64_t{1} << first_wrong) - 1);
    return static_cast<unsigned>(63 - std::countl_zero(starts_before));
}

// The classes of 32 bytes by their high four bits, from one table shuffle,
// each then moved to the top bit of its byte for a byte mask.
struct LeadClasses {
    std::uint64_t continuation;    // 0x80-0xBF
    std::uint64_t short_lead;      // 0xC0-0xEF: wants one continuation byte or more
    std::uint64_t three_byte_lead; // 0xE0-0xEF: wants two
    std::uint64_t from_f0;         // 0xF0-0xFF
};

constexpr std::array<std::uint8_t, 16> kLeadClassBits = {
    0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x80, 0x80, 0x80, 0x40, 0x40, 0x60, 0x10};

CJK_AVX2_STEP LeadClasses lead_classes(__m256i block) {
    const __m256i high_bits = _mm256_and_si256(_mm256_srli_epi16(block, 4), _mm256_set1_epi8(0x0F));
    const __m256i classes =
        _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(load16(kLeadClassBits.data())), high_bits);
    // Shifts of 16-bit lanes: a byte's bit 7 comes from its own bits.
    return {byte_mask(classes), byte_mask(_mm256_slli_epi16(classes, 1)),
            byte_mask(_mm256_slli_epi16(classes, 2)), byte_mask(_mm256_slli_epi16(classes, 3))};
}

// Bit i: a character starts at byte i of the `prefix` well-formed bytes;
// bit `prefix` closes the last one.
constexpr std::uint64_t character_starts(const ByteClasses& c, unsigned prefix) {
    return (~c.continuation & ((std::uint64_t{1} << prefix) - 1)) | std::uint64_t{1} << prefix;
}

// Bit i: byte i of the block is where the three-byte forms from the
// block's start would have their lead or continuation byte.
CJK_AVX2_STEP std::uint32_t three_byte_form_marks(__m256i block) {
    const __m256i marks = _mm256_and_si256(block, load32(kThreeByteMarkMasks.data()));
    return byte_mask(_mm256_cmpeq_epi8(marks, load32(kThreeByteMarks.data())));
}

// Whether the block begins with eight three-byte forms.
CJK_AVX2_STEP bool begins_with_three_byte_forms(__m256i block) {
    return (three_byte_form_marks(block) & 0xFFFFFF) == 0xFFFFFF;
}

// The code points of those eight forms.
CJK_AVX2_STEP __m256i three_byte_code_points(__m256i block) {
    // Bytes 0-15 in the low lane, 12-27 in the high one: four forms each.
    const __m256i windows =
        _mm256_permutevar8x32_epi32(block, _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6));
    const __m256i spread =
        _mm256_broadcastsi128_si256(load16(kWindowPatterns[kFourThreeByteForms].data()));
    return code_points(_mm256_shuffle_epi8(windows, spread));
}

// A window read as it lies.
struct WholeWindow {
    CJK_AVX2_STEP __m128i operator()(const uchar* at) const { return load16(at); }
};

// The characters of the `prefix` well-formed bytes at `in` (the block's),
// at most eight of them.  Both windows lie within the block: 12 + 16
// bytes at most.
CJK_AVX2_STEP Group mixed_group(const uchar* in, std::uint64_t starts) {
    return window_group(in, starts, WholeWindow{});
}

// Two windows of four characters each, beginning at bytes `first` and
// `second` of `in`: their lanes as the source has them (last, middle and
// lead byte), before their bits are taken.
CJK_AVX2_STEP __m256i window_pair_lanes(const uchar* in, unsigned first, unsigned second,
                                        unsigned first_pattern, unsigned second_pattern) {
    return spread_windows(load16(in + first), load16(in + second), first_pattern, second_pattern);
}

// The same two windows' code points.
CJK_AVX2_STEP __m256i window_pair_code_points(const uchar* in, unsigned first, unsigned second,
                                                unsigned first_pattern, unsigned second_pattern) {
    return code_points(window_pair_lanes(in, first, second, first_pattern, second_pattern));
}

// Nonzero in each lane whose lead byte begins no form of the lane's
// length (a lane without a character included).
CJK_AVX2_STEP __m256i misformed_leads(__m256i lanes, unsigned first_pattern,
                                      unsigned second_pattern) {
    const auto* masks = reinterpret_cast<const std::uint8_t*>(kWindowLeadMasks.data());
    const __m256i mask = _mm256_inserti128_si256(
        _mm256_castsi128_si256(load16(masks + first_pattern)), load16(masks + second_pattern), 1);
    const __m256i mark = _mm256_and_si256(mask, _mm256_slli_epi32(mask, 1));
    return _mm256_xor_si256(_mm256_and_si256(lanes, mask), mark);
}

// Bit i: byte i of the block is a continuation byte (0x80-0xBF).
CJK_AVX2_STEP std::uint32_t continuation_bytes(__m256i block) {
    // Signed: 0x80-0xBF are the bytes below (int8) 0xC0 = -64.
    return byte_mask(_mm256_cmpgt_epi8(_mm256_set1_epi8(-64), block));
}

CJK_AVX2_STEP __m256i window_pair_code_points(const uchar* in, std::uint64_t starts,
                                                unsigned first, unsigned second) {
    return window_pair_code_points(in, first, second,
                                   kWindowSteps[starts >> (first + 1) & 0xFFF].pattern_offset,
                                   kWindowSteps[starts >> (second + 1) & 0xFFF].pattern_offset);
}

// Where the character after the first n of `starts` begins.
CJK_AVX2_STEP unsigned after_characters(std::uint64_t starts, unsigned n) {
    return static_cast<unsigned>(std::countr_zero(_pdep_u64(std::uint64_t{1} << n, starts)));
}

// Sixteen characters from the first 48 of the 64 bytes at `in`, as two
// groups, when the bytes hold that many whole short forms; false, with
// nothing written, when they do not.  Every position follows from the
// classes of the 64 bytes alone, so that one step's loads and lookups do
// not wait for the last one's.
template <OnError on_error, bool bit_deposit>
CJK_AVX2_STEP bool encode_sixteen(const std::uint16_t* codes_of, const uchar* in, __m256i block,
                                    const uchar*& next, uchar*& out, __m256i subs) {
    const __m256i later = load32(in + kBlock);
    __m256i first_half;
    __m256i second_half;
    unsigned bytes;
    const __m128i later_marks = _mm_and_si128(_mm256_castsi256_si128(later),
                                              load16(&kThreeByteMarkMasks[kBlock]));
    if (three_byte_form_marks(block) == 0xFFFFFFFF &&
        _mm_movemask_epi8(_mm_cmpeq_epi8(later_marks, load16(&kThreeByteMarks[kBlock]))) == 0xFFFF) {
        first_half = three_byte_code_points(block);
        second_half = three_byte_code_points(load32(in + 3 * kGroupChars));
        bytes = 6 * kGroupChars;
    } else if constexpr (bit_deposit) {
        const LeadClasses low = lead_classes(block);
        const LeadClasses high = lead_classes(later);
        const std::uint64_t continuation = low.continuation | high.continuation << 32;
        // Where the seventeenth character would start if every byte that is
        // no continuation byte started one: where the next step begins.  It
        // depends on one class only, so that the next step can begin soon;
        // the check that the sixteen characters before it are well formed
        // decides only a branch.
        const std::uint64_t starts = ~continuation;
        // Well formed: a continuation byte exactly where a lead byte wants
        // one, no byte of 0xF0 or above, up to and with the next start.
        const std::uint64_t wanted = (low.short_lead | high.short_lead << 32) << 1 |
                                     (low.three_byte_lead | high.three_byte_lead << 32) << 2;
        const std::uint64_t wrong = (continuation ^ wanted) | low.from_f0 | high.from_f0 << 32;
        bytes = after_characters(starts, 16);
        if (bytes > 6 * kGroupChars)
            return false; // four-byte forms or worse
        if ((wrong & ((std::uint64_t{2} << bytes) - 1)) != 0)
            return false;
        const unsigned fifth = after_characters(starts, 4);
        const unsigned ninth = after_characters(starts, 8);
        const unsigned thirteenth = after_characters(starts, 12);
        first_half = window_pair_code_points(in, starts, 0, fifth);
        second_half = window_pair_code_points(in, starts, ninth, thirteenth);
    } else {
        // Eight three-byte forms first (Chinese text up to a line end)
        // go as a group of eight, which waits on no such loads: 2-5%
        // faster there on a Zen 1 EPYC.
        if (begins_with_three_byte_forms(block))
            return false;
        // Where characters start: at every byte that is no continuation
        // byte.  Window by window through kWindowSteps: four dependent
        // loads where bit deposit is microcoded.  A window of fewer than
        // four characters holds a gap of continuation bytes, which is no
        // short form.  Bit i of `ends`: byte i + 1 begins a character, so
        // byte i ends one (the windows' index, with no +1 in each of the
        // four shifts; both halves shifted at once, so that the first
        // look-up waits on three operations after the byte masks).
        const std::uint64_t ends = ~(std::uint64_t{continuation_bytes(later)} << 31 |
                                     continuation_bytes(block) >> 1);
        const WindowStep& w0 = kWindowSteps[ends & 0xFFF];
        const unsigned fifth = w0.bytes;
        const WindowStep& w1 = kWindowSteps[ends >> fifth & 0xFFF];
        const unsigned ninth = fifth + w1.bytes;
        const WindowStep& w2 = kWindowSteps[ends >> ninth & 0xFFF];
        const unsigned thirteenth = ninth + w2.bytes;
        const WindowStep& w3 = kWindowSteps[ends >> thirteenth & 0xFFF];
        bytes = thirteenth + w3.bytes;
        // Each lead byte must begin a form of its lane's length (a 7-bit
        // byte alone), which its lane tells: one test for the sixteen
        // instead of the lead bytes' classes over 64 bytes.  A window of
        // fewer than four characters has a lane without one, which fails
        // the same test, so the windows' counts need no test of their own.
        const __m256i first_lanes =
            window_pair_lanes(in, 0, fifth, w0.pattern_offset, w1.pattern_offset);
        const __m256i second_lanes =
            window_pair_lanes(in, ninth, thirteenth, w2.pattern_offset, w3.pattern_offset);
        const __m256i wrong =
            _mm256_or_si256(misformed_leads(first_lanes, w0.pattern_offset, w1.pattern_offset),
                            misformed_leads(second_lanes, w2.pattern_offset, w3.pattern_offset));
        if (!_mm256_testz_si256(wrong, wrong))
            return false;
        first_half = code_points(first_lanes);
        second_half = code_points(second_lanes);
    }
    SixteenBytes packed;
    if (!pack_sixteen<on_error, bit_deposit>(codes_of, first_half, second_half, kGroupChars,
                                             kGroupChars, subs, packed))
        return false;
    store_sixteen(packed, out);
    out += packed.length;
    next = in + bytes;
    return true;
}

template <OnError on_error, bool bit_deposit>
CJK_TARGET_AVX2 void encode_runs(const std::uint16_t* codes_of, Cursor& cursor, uchar sub) {
    if (!bit_deposit && cursor.read_end - cursor.read <= kSmallCallBytes) {
        // No sixteen-character step fits: the small-call path.
        (on_error == OnError::stop ? avx2r_encode_small_stopping
                                   : avx2r_encode_small_substituting)(codes_of, cursor, sub);
        return;
    }
    const uchar* in = cursor.read;
    uchar* out = cursor.out;
    const uchar* const in_end = cursor.read_end;
    uchar* const out_end = cursor.out_end;
    // In both bytes of each lane (see make_pack_controls).
    const __m256i subs = _mm256_set1_epi8(static_cast<char>(sub));
    bool stopped = false;
    // Just past the last position from which a step of each size fits, as
    // a number (0 where none does, even from a null pointer), so that each
    // test is one compare.
    const auto stop_for = [](const uchar* begin, const uchar* end, std::ptrdiff_t size) {
        return end - begin >= size ? reinterpret_cast<std::uintptr_t>(end - (size - 1)) : 0;
    };
    const std::uintptr_t group_read_stop = stop_for(in, in_end, kBlock);
    const std::uintptr_t group_write_stop = stop_for(out, out_end, kGroupOutputMax);
    const std::uintptr_t sixteen_read_stop = stop_for(in, in_end, 2 * kBlock);
    const std::uintptr_t sixteen_write_stop = stop_for(out, out_end, 2 * kGroupOutputMax);
    const auto before = [](const uchar* p, std::uintptr_t stop) {
        return reinterpret_cast<std::uintptr_t>(p) < stop;
    };
    while (before(in, group_read_stop) && before(out, group_write_stop)) {
        if constexpr (!bit_deposit) {
            // 7-bit runs as the baseline copies them, 16 bytes a step to
            // the run's end: a 256-bit load and store are two each on the
            // processors this variant is for, and a run no longer ends
            // the step at 32 bytes.
            std::uint64_t head;
            std::memcpy(&head, in, sizeof head);
            if ((head & 0x8080808080808080u) == 0) { // eight 7-bit bytes or more
                const std::size_t copied = copy_ascii_run_sse2(
                    in, out, static_cast<std::size_t>(std::min(in_end - in, out_end - out)),
                    false);
                in += copied;
                out += copied;
                continue;
            }
        }
        const __m256i block = load32(in);
        // (In avx2r the first eight bytes are known to hold a high one.)
        const std::uint32_t high = bit_deposit ? byte_mask(block) : 1;
        if (high == 0 && out_end - out >= kBlock) {
            // A whole block of 7-bit bytes, by a branch of its own, so
            // that where the next read begins waits on no load (see the
            // AVX-512 kernel).
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), block);
            in += kBlock;
            out += kBlock;
            continue;
        }
        if ((high & 0xFF) == 0) { // eight 7-bit bytes or more
            const auto run = std::min(
                static_cast<unsigned>(std::countr_zero(std::uint64_t{high} | std::uint64_t{1} << 32)),
                static_cast<unsigned>(out_end - out));
            copy_run(in, block, out, run);
            in += run;
            out += run;
            continue;
        }
        if (before(in, sixteen_read_stop) && before(out, sixteen_write_stop) &&
            encode_sixteen<on_error, bit_deposit>(codes_of, in, block, in, out, subs))
            continue;
        // Fewer than sixteen characters ahead, or near the end: one group.
        Group group;
        if (begins_with_three_byte_forms(block)) {
            group = {three_byte_code_points(block), kGroupChars, 3 * kGroupChars};
        } else {
            const ByteClasses classes = classify(block);
            const unsigned prefix = well_formed_prefix(classes, kBlock);
            if (prefix == 0) {
                // A four- to six-byte form, or what the steps alone take.
                if (encode_one<on_error>(codes_of, in, in_end, out, out_end, sub))
                    continue;
                stopped = true;
                break;
            }
            group = mixed_group(in, character_starts(classes, prefix));
        }
        const unsigned written =
            encode_group<on_error, bit_deposit>(codes_of, group, out, _mm256_castsi256_si128(subs));
        if (on_error == OnError::stop && written == 0)
            break; // a code point without a code: the baseline goes up to it
        out += written;
        in += group.bytes;
    }
    cursor.read = in;
    cursor.out = out;
    if (!stopped)
        kBaselineEncoder.runs(on_error)(codes_of, cursor, sub);
}

} // namespace

const EncoderKernel kAvx2Encoder{encode_runs<OnError::substitute, true>,
                                 encode_runs<OnError::stop, true>};
const EncoderKernel kAvx2rEncoder{encode_runs<OnError::substitute, false>,
                                  encode_runs<OnError::stop, false>};

} // namespace cjk

#endif
