#include "cjkconv/detect_evidence.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "convert.h"

namespace cjkconv::detect {

namespace {

constexpr char32_t kHanFirst = 0x4E00, kHanLast = 0x9FFF;
constexpr char32_t kHangulFirst = 0xAC00, kHangulLast = 0xD7A3;

// The library's tables: GB 2312 always with the HZ escapes.
const cjk::Decoder kDecoders[kTableCount] = {
    {cjk::gbk_to_ucs, true}, {cjk::big5_to_ucs, false}, {cjk::uhc_to_ucs, false}};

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

// The first byte from `p` on that is not ASCII, or `end`; eight at a time
// where it can, since mixed text is mostly ASCII.
const unsigned char* skip_ascii(const unsigned char* p, const unsigned char* end) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    for (std::uint64_t word; end - p >= 8; p += 8) {
        std::memcpy(&word, p, 8);
        if (word & kHighBits)
            break;
    }
    while (p < end && *p < 0x80)
        ++p;
    return p;
}

// Weighs the library's output character by character, and the spacing
// between double-byte characters.
class Scorer {
public:
    explicit Scorer(Table table) : table_(table) {}

    void take_output(const unsigned char* p, const unsigned char* end) {
        while (p < end) {
            const unsigned char b = *p;
            if (b < 0x80) {
                if (gap_ == Gap::none) {
                    p = skip_ascii(p, end); // weighs nothing: nothing to track
                } else {
                    take_ascii(b);
                    ++p;
                }
            } else if (b == kInvalidMark) {
                take_invalid();
                ++p;
            } else {
                // The library writes two- and three-byte forms only.
                const int length = b >= 0xE0 ? 3 : 2;
                char32_t u = b & (length == 3 ? 0x0F : 0x1F);
                for (int i = 1; i < length; ++i)
                    u = u << 6 | (p[i] & 0x3F);
                take_wide(u);
                p += length;
            }
        }
    }

    void take_ascii(unsigned char b) {
        if (b == ' ' || b == '\t')
            gap_ = gap_ == Gap::none ? Gap::none : Gap::spaces;
        else
            gap_ = Gap::none;
    }

    void take_invalid() {
        evidence_.score += kInvalidWeight;
        ++evidence_.invalid;
        gap_ = Gap::none;
    }

    const Evidence& evidence() const { return evidence_; }

private:
    // What lies between the last double-byte character and here.
    enum class Gap { none, adjacent, spaces };

    void take_wide(char32_t u) {
        const CharClass cls = classify(table_, u);
        evidence_.score += kClassWeights[table_][cls];
        if (cls == kFirstHan || cls == kSecondHan || cls == kOpenHangul || cls == kClosedHangul ||
            cls == kExtensionHangul)
            ++evidence_.letters;
        if (gap_ == Gap::adjacent)
            evidence_.score += kAdjacentWeight[table_];
        else if (gap_ == Gap::spaces)
            evidence_.score += kSpacedWeight[table_];
        ++evidence_.characters;
        gap_ = Gap::adjacent;
    }

    Table table_;
    Evidence evidence_;
    Gap gap_ = Gap::none;
};

// Decodes `bytes` with `decoder`, continuing from `state`, and hands the
// output to `scorer`.  Returns how many bytes at the end it left: a
// character (or escape) cut by the end of `bytes`.
std::size_t decode(const cjk::Decoder& decoder, std::span<const unsigned char> bytes,
                   cjk::DecodeState& state, Scorer& scorer) {
    unsigned char output[kPieceOutput];
    std::size_t at = 0;
    while (at < bytes.size()) {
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
std::size_t decode_plain_gb(std::span<const unsigned char> bytes, Scorer& scorer) {
    cjk::DecodeState state;
    auto piece_begin = bytes.begin();
    for (;;) {
        const auto tilde = std::find(piece_begin, bytes.end(), '~');
        const std::span<const unsigned char> piece(piece_begin, tilde);
        const std::size_t left = decode(kDecoders[kGbTable], piece, state, scorer);
        if (tilde == bytes.end())
            return left;
        if (left > 0)
            scorer.take_invalid();
        else
            scorer.take_ascii('~');
        piece_begin = std::next(tilde);
    }
}

} // namespace

CharClass classify(Table table, char32_t u) {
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

Evidence read_as_table(Table table, bool hz_escapes, std::span<const unsigned char> bytes,
                       bool at_end) {
    Scorer scorer(table);
    std::size_t left = 0;
    if (table == kGbTable && !hz_escapes) {
        left = decode_plain_gb(bytes, scorer);
    } else {
        cjk::DecodeState state;
        left = decode(kDecoders[table], bytes, state, scorer);
    }
    if (left > 0 && at_end)
        scorer.take_invalid();
    return scorer.evidence();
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

Utf8Form check_utf8(std::span<const unsigned char> bytes, bool at_end) {
    Utf8Form form;
    std::size_t i = 0;
    while (i < bytes.size()) {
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
            return form;
        }
        for (int k = 1; k < length; ++k) {
            if (i + k == bytes.size()) {
                form.valid = !at_end;
                return form;
            }
            const unsigned char c = bytes[i + k];
            const unsigned char min = k == 1 ? second_min : 0x80;
            const unsigned char max = k == 1 ? second_max : 0xBF;
            if (c < min || c > max) {
                form.valid = false;
                return form;
            }
        }
        ++form.multibyte;
        if (length > 2 || b <= 0xC3)
            ++form.telling;
        i += static_cast<std::size_t>(length);
    }
    return form;
}

} // namespace cjkconv::detect
