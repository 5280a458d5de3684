#include "cjkconv/detect_evidence.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "convert.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cjkconv::detect {

namespace {

constexpr char32_t kHanFirst = 0x4E00, kHanLast = 0x9FFF;
constexpr char32_t kHangulFirst = 0xAC00, kHangulLast = 0xD7A3;

// The library's tables: GB 2312 always with the HZ escapes.
const cjk::Decoder kDecoders[kTableCount] = {
    {cjk::decoder_tables(cjk::kGbk), true},
    {cjk::decoder_tables(cjk::kBig5), false},
    {cjk::decoder_tables(cjk::kUhc), false}};

// The substitute the library writes for what is no character.  No UTF-8
// output of the library holds this byte, so each one marks exactly one
// invalid pair or byte.
constexpr unsigned char kInvalidMark = 0xFF;

// Input is decoded this much at a time; a pair writes at most three bytes
// and every other byte at most one (or two for "~x"), so the output always
// has room and each call takes all it can.
constexpr std::size_t kPiece = 4096;
constexpr std::size_t kPieceOutput = 2 * kPiece + 8;

bool test_bit(const std::uint64_t* words, char32_t offset) {
    return (words[offset / 64] >> (offset % 64)) & 1u;
}

bool is_han(char32_t u) { return (u >= kHanFirst && u <= kHanLast) || (u >= 0xF900 && u <= 0xFAFF); }

bool is_fullwidth_alnum(char32_t u) {
    return (u >= 0xFF10 && u <= 0xFF19) || (u >= 0xFF21 && u <= 0xFF3A) || (u >= 0xFF41 && u <= 0xFF5A);
}

// The first byte from `p` on that is not ASCII, or `end`; many at a time
// where it can, since mixed text is mostly ASCII and every reading passes
// over it.  The block that holds the byte says where it is (the lowest bit
// of its mask), so no run ends with a search byte by byte.
const unsigned char* skip_ascii(const unsigned char* p, const unsigned char* end) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
#if defined(__SSE2__)
    for (; end - p >= 64; p += 64) {
        const auto* const block = reinterpret_cast<const __m128i*>(p);
        const __m128i a = _mm_loadu_si128(block), b = _mm_loadu_si128(block + 1);
        const __m128i c = _mm_loadu_si128(block + 2), d = _mm_loadu_si128(block + 3);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) {
            const auto mask = [](__m128i v) { return static_cast<std::uint64_t>(_mm_movemask_epi8(v) & 0xFFFF); };
            return p + std::countr_zero(mask(a) | mask(b) << 16 | mask(c) << 32 | mask(d) << 48);
        }
    }
    for (; end - p >= 16; p += 16) {
        const unsigned mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
        if (mask != 0)
            return p + std::countr_zero(mask);
    }
#endif
    for (std::uint64_t word; end - p >= 8; p += 8) {
        std::memcpy(&word, p, 8);
        if (const std::uint64_t high = word & kHighBits; high != 0)
            return p + (std::endian::native == std::endian::little ? std::countr_zero(high)
                                                                   : std::countl_zero(high)) / 8;
    }
    while (p < end && *p < 0x80)
        ++p;
    return p;
}

// A run of ASCII this long, where ASCII is plain text (no escapes), is
// passed over rather than decoded: it weighs nothing but its last byte.
constexpr std::size_t kLongAsciiRun = 256;

// Decodes `bytes` with `decoder`, continuing from `state`, and hands the
// output to `scorer`; with `plain_ascii`, no ASCII byte is an escape.
// Returns how many bytes at the end it left: a character (or escape) cut
// by the end of `bytes`.
std::size_t decode(const cjk::Decoder& decoder, bool plain_ascii,
                   std::span<const unsigned char> bytes, cjk::DecodeState& state,
                   Scorer& scorer) {
    unsigned char output[kPieceOutput];
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (plain_ascii && scorer.idle()) {
            const std::size_t run = ascii_prefix_length(bytes.subspan(at));
            if (run >= kLongAsciiRun || at + run == bytes.size()) {
                scorer.take_ascii(bytes[at + run - 1]);
                at += run;
                continue;
            }
        }
        const std::size_t asked = std::min(bytes.size() - at, kPiece);
        const cjk::Progress progress = cjk::decode(decoder, bytes.subspan(at, asked), output,
                                                   state, cjk::substituting(kInvalidMark));
        scorer.take_output(output, output + progress.written);
        at += progress.consumed;
        if (progress.stop == cjk::Stop::incomplete && at + progress.length == bytes.size())
            return progress.length; // the end cuts a character
    }
    return 0;
}

// GB 2312 with '~' an ordinary byte: conversion 16 reads escapes, so it is
// never handed a '~' that begins a character; each such '~' is taken here,
// and the pieces between are decoded.  A '~' right after a lead byte is
// that pair's second byte, which no GB 2312 pair has.
std::size_t decode_plain_gb(std::span<const unsigned char> bytes, cjk::DecodeState& state,
                            Scorer& scorer) {
    std::size_t begin = 0;
    for (;;) {
        const auto* const found =
            static_cast<const unsigned char*>(std::memchr(bytes.data() + begin, '~', bytes.size() - begin));
        const std::size_t tilde =
            found == nullptr ? bytes.size() : static_cast<std::size_t>(found - bytes.data());
        const std::span<const unsigned char> piece = bytes.subspan(begin, tilde - begin);
        const std::size_t left = decode(kDecoders[kGbTable], true, piece, state, scorer);
        if (tilde == bytes.size())
            return left;
        if (left > 0)
            scorer.take_invalid();
        else
            scorer.take_ascii('~');
        begin = tilde + 1;
    }
}

// GB 18030's four bytes (81-FE, 30-39, 81-FE, 30-39) that stand for a
// code point: U+0080-U+FFFF from 81308130 on, the supplementary planes
// from 90308130 on.
bool is_four_byte_form(std::span<const unsigned char> b) {
    if (b[2] < 0x81 || b[2] == 0xFF || b[3] < 0x30 || b[3] > 0x39)
        return false;
    const auto linear = [&](unsigned first) {
        return (((b[0] - first) * 10 + (b[1] - 0x30)) * 126 + (b[2] - 0x81)) * 10 + (b[3] - 0x30);
    };
    if (b[0] >= 0x81 && b[0] <= 0x84)
        return linear(0x81) < 39420;
    if (b[0] >= 0x90 && b[0] <= 0xE3)
        return linear(0x90) < 0x100000;
    return false;
}

} // namespace

UnicodeClass unicode_class(char32_t u) {
    if (u < 0x80)
        return (u >= 0x20 && u < 0x7F) || u == '\t' || u == '\n' || u == '\r' ? kAsciiText
                                                                            : kOtherCharacter;
    if (u >= 0xA0 && u <= 0x24F)
        return kLatin;
    if ((u >= 0x370 && u <= 0x52F) || (u >= 0x590 && u <= 0x6FF) || (u >= 0xE00 && u <= 0xE7F))
        return kOtherAlphabet;
    if (u >= 0x3041 && u <= 0x30FF)
        return kKana;
    if ((u >= 0x3000 && u <= 0x303F) || (u >= 0xFF00 && u <= 0xFFEF))
        return kCjkPunctuation;
    if (u >= kHanFirst && u <= kHanLast) {
        const char32_t offset = u - kHanFirst;
        return test_bit(kGbFirstLevelHan, offset) || test_bit(kBig5FrequentHan, offset) ? kCommonHan
                                                                                       : kOtherHan;
    }
    if ((u >= 0x3400 && u <= 0x4DBF) || (u >= 0xF900 && u <= 0xFAFF))
        return kOtherHan;
    if (u >= kHangulFirst && u <= kHangulLast)
        return test_bit(kKsx1001Hangul, u - kHangulFirst) ? kKsHangul : kOtherHangul;
    if (u >= 0x2000 && u <= 0x206F)
        return kGeneralPunctuation;
    if (u >= 0x10000)
        return kSupplementary;
    return kOtherCharacter;
}

namespace {

// The fitted tier of `u` in `table`, 0 for none.
int tier_of(Table table, char32_t u) {
    if (u >= kHanFirst && u <= kHanLast && table != kUhcTable) {
        const char32_t offset = u - kHanFirst;
        const bool gb = table == kGbTable;
        if (test_bit(gb ? kTierHanGb1 : kTierHanBig51, offset))
            return 1;
        return test_bit(gb ? kTierHanGb2 : kTierHanBig52, offset) ? 2 : 0;
    }
    if (u >= kHangulFirst && u <= kHangulLast && table == kUhcTable) {
        if (test_bit(kTierHangul1, u - kHangulFirst))
            return 1;
        return test_bit(kTierHangul2, u - kHangulFirst) ? 2 : 0;
    }
    const std::uint32_t* const begin = kTierOthers + kTierOthersStart[table];
    const std::uint32_t* const end = kTierOthers + kTierOthersStart[table + 1];
    const std::uint32_t* found = std::lower_bound(begin, end, static_cast<std::uint32_t>(u) << 4);
    return found != end && *found >> 4 == u ? static_cast<int>(*found & 15) : 0;
}

} // namespace

CharClass classify(Table table, char32_t u) {
    if (const int tier = tier_of(table, u))
        return tier == 1 ? kTier1 : kTier2;
    if (is_han(u)) {
        if (table == kUhcTable)
            return kFirstHan;
        const std::uint64_t* first = table == kGbTable ? kGbFirstLevelHan : kBig5FrequentHan;
        return u <= kHanLast && test_bit(first, u - kHanFirst) ? kFirstHan : kSecondHan;
    }
    if (u >= kHangulFirst && u <= kHangulLast) {
        const char32_t offset = u - kHangulFirst;
        if (!test_bit(kKsx1001Hangul, offset))
            return kExtensionHangul;
        // offset = (initial * 21 + vowel) * 28 + final, final 0 meaning none.
        return offset % 28 == 0 ? kOpenHangul : kClosedHangul;
    }
    if (std::binary_search(std::begin(kSharedPunctuation), std::end(kSharedPunctuation), u))
        return kPunctuation;
    if (is_fullwidth_alnum(u))
        return kFullwidthAlnum;
    return kOtherSymbol;
}

Scorer::Scorer(Table table)
    : table_(table), spacing_(kAdjacentWeight[table], kSpacedWeight[table], kGluedWeight[table]) {
    const bool gb = table == kGbTable;
    const bool uhc = table == kUhcTable;
    native_first_ = uhc ? kHangulFirst : kHanFirst;
    native_count_ = (uhc ? kHangulLast - kHangulFirst : kHanLast - kHanFirst) + 1;
    tier1_ = uhc ? kTierHangul1 : gb ? kTierHanGb1 : kTierHanBig51;
    tier2_ = uhc ? kTierHangul2 : gb ? kTierHanGb2 : kTierHanBig52;
    native_set_ = uhc ? kKsx1001Hangul : gb ? kGbFirstLevelHan : kBig5FrequentHan;
}

// The weight of `u`'s class, as classify() has it, and whether it is a
// hanzi or hangul.
[[gnu::always_inline]] inline int Scorer::class_weight(char32_t u, bool& letter) {
    const ClassWeights& weights = kClassWeights[table_];
    const char32_t offset = u - native_first_;
    if (offset < native_count_) {
        letter = true;
        if (test_bit(tier1_, offset))
            return weights[kTier1];
        if (test_bit(tier2_, offset))
            return weights[kTier2];
        const bool in_set = test_bit(native_set_, offset);
        if (table_ != kUhcTable)
            return weights[in_set ? kFirstHan : kSecondHan];
        // offset = (initial * 21 + vowel) * 28 + final, final 0 meaning none.
        return weights[!in_set ? kExtensionHangul : offset % 28 == 0 ? kOpenHangul : kClosedHangul];
    }
    // Anything else takes searches; the few such characters a text has
    // come again and again (kana, punctuation), so the last ones are kept.
    Remembered& remembered = remembered_[u % kRemembered];
    if (remembered.u != u)
        remembered = {u, weights[classify(table_, u)], is_han(u) || (u >= kHangulFirst && u <= kHangulLast)};
    letter = remembered.letter;
    return remembered.weight;
}

[[gnu::always_inline]] inline void Scorer::take_invalid() {
    settle(false);
    evidence_.score += kInvalidWeight;
    ++evidence_.invalid;
    spacing_.other();
    after_ascii_ = kNotAfterAscii;
}

[[gnu::always_inline]] inline void Scorer::take_wide(char32_t u) {
    bool letter = false;
    const int weight = class_weight(u, letter);
    // A character waiting is not lone: a wide one follows it.
    evidence_.score += weight_ + spacing_.wide(letter);
    evidence_.letters += letter ? 1 : 0;
    ++evidence_.characters;
    // After ASCII it waits, lone if ASCII follows (the next byte tells);
    // otherwise it weighs as its class now.  Without branches: most
    // characters of CJK text are the one or the other at random.
    waiting_ = after_ascii_;
    waiting_character_ = u;
    weight_ = after_ascii_ != kNotAfterAscii ? weight : 0;
    evidence_.score += after_ascii_ != kNotAfterAscii ? 0 : weight;
    after_ascii_ = kNotAfterAscii;
}

void Scorer::take_output(const unsigned char* p, const unsigned char* end) {
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            if (spacing_.idle() && waiting_ == kNotAfterAscii) {
                // Weighs nothing: only the last byte matters.  (A byte
                // alone, common between pairs that are no text, is not
                // worth the search.)
                const unsigned char* const next = p + 1 == end || p[1] >= 0x80 ? p + 1 : skip_ascii(p, end);
                spacing_.ascii(next[-1]);
                after_ascii_ = spacing_.after_alnum() ? kAfterAlnum : kAfterOtherAscii;
                p = next;
            } else {
                take_ascii(b);
                ++p;
            }
        } else if (b == kInvalidMark) {
            take_invalid();
            ++p;
        } else {
            // The library writes two- and three-byte forms only.
            if (b >= 0xE0) {
                take_wide(static_cast<char32_t>((b & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F)));
                p += 3;
            } else {
                take_wide(static_cast<char32_t>((b & 0x1F) << 6 | (p[1] & 0x3F)));
                p += 2;
            }
        }
    }
}

void Scorer::take_weighed(int weight, bool letter) {
    settle(false);
    evidence_.score += weight + spacing_.wide(letter);
    evidence_.letters += letter ? 1 : 0;
    ++evidence_.characters;
    after_ascii_ = kNotAfterAscii;
}

int Scorer::lone_weight(bool alnum_after) const {
    const int list = table_ * kLoneContexts + (waiting_ == kAfterAlnum ? 2 : 0) + (alnum_after ? 1 : 0);
    const std::uint16_t* const begin = kLonePoints + kLoneStart[list];
    const std::uint16_t* const end = kLonePoints + kLoneStart[list + 1];
    const std::uint16_t* const found = std::lower_bound(begin, end, waiting_character_);
    return found != end && *found == waiting_character_ ? kLoneWeights[found - kLonePoints]
                                                        : weight_ + kLoneRestWeight[list];
}

void TableReading::advance(std::span<const unsigned char> prefix) {
    const std::span<const unsigned char> rest = prefix.subspan(read_);
    const bool plain_gb = table_ == kGbTable && !hz_escapes_;
    const std::size_t left = plain_gb ? decode_plain_gb(rest, state_, scorer_)
                                      : decode(kDecoders[table_], !hz_escapes_, rest, state_, scorer_);
    read_ = prefix.size() - left; // a character cut by the end waits for the next prefix
}

void GbkReading::flush() {
    const std::size_t left = decode_plain_gb(std::span(piece_, filled_), state_, scorer_);
    std::memmove(piece_, piece_ + filled_ - left, left);
    filled_ = left;
    stopped_ = hopeless(evidence());
}

void GbkReading::advance(std::span<const unsigned char> prefix) {
    // The text goes through the library's GB 2312 piece by piece, with each
    // pair or form that GB 2312 lacks put as the ideographic space (A1A1),
    // whose weight evidence() trades for the one such a character has.
    constexpr unsigned char kStandIn[2] = {0xA1, 0xA1};
    const std::size_t size = prefix.size();
    std::size_t i = read_;
    while (i < size && !stopped_) {
        const unsigned char lead = prefix[i];
        if (lead < 0x80) {
            const std::size_t whole_run = ascii_prefix_length(prefix.subspan(i));
            if (whole_run >= kLongAsciiRun) {
                flush();
                if (filled_ == 0 && scorer_.idle()) {
                    scorer_.take_ascii(prefix[i + whole_run - 1]);
                    i += whole_run;
                    continue;
                }
            }
            // A run of ASCII goes through as it is, as much as the piece holds.
            const std::size_t run = std::min(whole_run, kPiece - filled_);
            std::memcpy(piece_ + filled_, prefix.data() + i, run);
            filled_ += run;
            i += run;
            if (filled_ >= kPiece)
                flush();
            continue;
        }
        std::size_t length = 1;
        bool stand_in = false;
        if (lead >= 0x81 && lead != 0xFF) {
            if (i + 1 == size)
                break; // cut by the end
            const unsigned char trail = prefix[i + 1];
            if (trail >= 0x30 && trail <= 0x39) {
                if (i + 3 >= size)
                    break; // perhaps a four-byte form the end cuts
                if (is_four_byte_form(prefix.subspan(i, 4))) {
                    length = 4;
                    stand_in = true;
                    ++four_byte_forms_;
                }
            } else if (trail >= 0x40 && trail != 0x7F && trail != 0xFF) {
                // A pair either way: GB 2312's, one it lacks, or none.
                length = 2;
                if (test_bit(kGbkExtension[lead - 0x81], static_cast<char32_t>(trail - 0x40))) {
                    stand_in = true;
                    ++extension_pairs_;
                }
            }
        }
        if (stand_in) {
            std::memcpy(piece_ + filled_, kStandIn, 2);
            filled_ += 2;
        } else {
            std::memcpy(piece_ + filled_, prefix.data() + i, length);
            filled_ += length;
        }
        i += length;
        if (filled_ >= kPiece)
            flush();
    }
    flush(); // a character cut by the end stays in the piece
    read_ = i;
}

Evidence GbkReading::evidence() const {
    Evidence evidence = scorer_.evidence();
    static const long stand_in_weight = kClassWeights[kGbTable][classify(kGbTable, 0x3000)];
    evidence.score += static_cast<long>(extension_pairs_) * (kGbkExtensionWeight - stand_in_weight) +
                      static_cast<long>(four_byte_forms_) * (kFourByteWeight - stand_in_weight);
    evidence.letters += extension_pairs_ + four_byte_forms_;
    return evidence;
}

Evidence read_as_table(Table table, bool hz_escapes, std::span<const unsigned char> bytes) {
    TableReading reading(table, hz_escapes);
    reading.advance(bytes);
    return reading.evidence();
}

Evidence read_as_gbk(std::span<const unsigned char> bytes, std::size_t& four_byte_forms) {
    GbkReading reading;
    reading.advance(bytes);
    four_byte_forms = reading.four_byte_forms();
    return reading.evidence();
}

Utf8Form check_utf8(std::span<const unsigned char> bytes) {
    Utf8Reading reading;
    reading.advance(bytes);
    return reading.form();
}

bool same_characters(Table a, Table b, std::span<const unsigned char> bytes) {
    // The pairs alone, back to back: both tables take them so, and ASCII
    // reads as itself in both.
    constexpr std::size_t kBatch = 512;
    unsigned char pairs[kBatch];
    unsigned char out_a[kBatch * 3 / 2], out_b[kBatch * 3 / 2];
    const auto same_batch = [&](std::size_t filled) {
        cjk::DecodeState state_a, state_b;
        const std::span<const unsigned char> batch(pairs, filled);
        const cjk::Progress pa = cjk::decode(kDecoders[a], batch, out_a, state_a, cjk::substituting(kInvalidMark));
        const cjk::Progress pb = cjk::decode(kDecoders[b], batch, out_b, state_b, cjk::substituting(kInvalidMark));
        return pa.consumed == filled && pb.consumed == filled && pa.written == pb.written &&
               std::memcmp(out_a, out_b, pa.written) == 0;
    };
    std::size_t filled = 0;
    const std::size_t size = bytes.size();
    for (std::size_t i = ascii_prefix_length(bytes); i + 1 < size;) {
        // A '~' is an escape to the library's GB 2312, and no trail byte of
        // its text.
        if (bytes[i + 1] == '~')
            return false;
        pairs[filled] = bytes[i];
        pairs[filled + 1] = bytes[i + 1];
        filled += 2;
        if (filled == kBatch) {
            if (!same_batch(filled))
                return false;
            filled = 0;
        }
        i += 2;
        i += ascii_prefix_length(bytes.subspan(i));
    }
    return filled == 0 || same_batch(filled);
}

std::size_t count_hz_openings(std::span<const unsigned char> bytes) {
    std::size_t openings = 0;
    const unsigned char* p = bytes.data();
    const unsigned char* const end = p + bytes.size();
    // memchr: long ASCII texts hold few tildes.
    while (const void* found = p < end ? std::memchr(p, '~', static_cast<std::size_t>(end - p)) : nullptr) {
        p = static_cast<const unsigned char*>(found);
        if (end - p < 2)
            break;
        if (p[1] == '{')
            ++openings;
        p += 2; // "~x" is one escape whatever x is
    }
    return openings;
}

std::size_t ascii_prefix_length(std::span<const unsigned char> bytes) {
    const unsigned char* const begin = bytes.data();
    return static_cast<std::size_t>(skip_ascii(begin, begin + bytes.size()) - begin);
}

std::size_t count_high_bytes(std::span<const unsigned char> bytes) {
    // The high bits of a block at a time: text mixes high bytes with ASCII
    // byte by byte.
    const unsigned char* p = bytes.data();
    const unsigned char* const end = p + bytes.size();
    std::size_t count = 0;
#if defined(__SSE2__)
    for (; end - p >= 64; p += 64) {
        const auto* const block = reinterpret_cast<const __m128i*>(p);
        const auto mask = [&](int k) {
            return static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_loadu_si128(block + k)) & 0xFFFF);
        };
        count += static_cast<std::size_t>(std::popcount(mask(0) | mask(1) << 16 | mask(2) << 32 | mask(3) << 48));
    }
#endif
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    for (std::uint64_t word; end - p >= 8; p += 8) {
        std::memcpy(&word, p, 8);
        count += static_cast<std::size_t>(std::popcount(word & kHighBits));
    }
    for (; p < end; ++p)
        count += *p >> 7;
    return count;
}

void Utf8Reading::advance(std::span<const unsigned char> bytes) {
    Utf8Form& form = form_;
    std::size_t i = read_;
    // A byte order mark says UTF-8 outright.
    if (i == 0 && bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        form.score += kByteOrderMarkWeight;
        ++form.multibyte;
        i = 3;
    }
    while (form.valid && i < bytes.size()) {
        const unsigned char b = bytes[i];
        if (b < 0x80) {
            i += ascii_prefix_length(bytes.subspan(i));
            continue;
        }
        int length = 0;
        unsigned char second_min = 0x80, second_max = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0)
                second_min = 0xA0; // shortest form
            else if (b == 0xED)
                second_max = 0x9F; // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0)
                second_min = 0x90;
            else if (b == 0xF4)
                second_max = 0x8F; // nothing above U+10FFFF
        } else {
            form.valid = false;
            break;
        }
        char32_t u = b & (0x7F >> length);
        bool cut = false;
        for (int k = 1; k < length && form.valid; ++k) {
            if (i + k == bytes.size()) {
                cut = true; // left out, and read again with a longer prefix
                break;
            }
            const unsigned char c = bytes[i + k];
            const unsigned char min = k == 1 ? second_min : 0x80;
            const unsigned char max = k == 1 ? second_max : 0xBF;
            if (c < min || c > max)
                form.valid = false;
            u = u << 6 | (c & 0x3F);
        }
        if (cut || !form.valid)
            break;
        ++form.multibyte;
        form.score += kUnicodeClassWeights[unicode_class(u)] + length * kHighByteWeight;
        i += static_cast<std::size_t>(length);
    }
    read_ = i;
}

} // namespace cjkconv::detect
