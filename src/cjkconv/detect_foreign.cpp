#include "cjkconv/detect_foreign.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace cjkconv::detect {

namespace {

bool test_bit(const std::uint64_t* words, unsigned offset) { return (words[offset / 64] >> (offset % 64)) & 1u; }

bool jis_letter(int cls) {
    return cls == kJisHiragana || cls == kJisKatakana || cls == kJisFirstKanji || cls == kJisSecondKanji ||
           cls == kJisKanjiTier1 || cls == kJisKanjiTier2 || cls == kJisHalfwidthKana || cls == kJisRare ||
           cls == kJisHalfwidthKanaByte;
}

void take_jis(Tally& tally, int cls) { tally.wide(kJisWeights[cls], jis_letter(cls)); }

int jis_cell(unsigned row, unsigned cell) { return kJisCells[row][cell] - '0'; }

// Japanese is written without spaces, as Chinese is.
Tally japanese_tally() { return Tally(kGbTable); }

bool in(unsigned char b, unsigned char first, unsigned char last) { return b >= first && b <= last; }

// EUC-JP: JIS X 0208 as two bytes A1-FE; half-width katakana as 8E and
// one byte; JIS X 0212 as 8F and two bytes.
void read_euc_jp(std::span<const unsigned char> bytes, ForeignReadings::Cursor& cursor) {
    Tally& tally = cursor.tally;
    const std::size_t size = bytes.size();
    std::size_t i = cursor.at;
    // A hopeless reading (detect_evidence.h) is no contender: it stops,
    // which keeps the readings of text in ours cheap.
    while (i < size && !tally.hopeless()) {
        const unsigned char b = bytes[i];
        if (b < 0x80) {
            i = tally.ascii_from(bytes, i);
            continue;
        }
        const std::size_t length = b == 0x8F ? 3 : 2;
        if (i + length > size)
            break; // cut by the end
        const unsigned char c = bytes[i + 1];
        if (in(b, 0xA1, 0xFE) && in(c, 0xA1, 0xFE)) {
            take_jis(tally, jis_cell(b - 0xA1u, c - 0xA1u));
        } else if (b == 0x8E && in(c, 0xA1, 0xDF)) {
            take_jis(tally, kJisHalfwidthKana);
        } else if (b == 0x8F && in(c, 0xA1, 0xFE) && in(bytes[i + 2], 0xA1, 0xFE)) {
            take_jis(tally, kJisRare);
        } else {
            tally.invalid();
            ++i;
            continue;
        }
        i += length;
    }
    cursor.at = i;
}

} // namespace

std::uint8_t euc_jp_same_as(std::span<const unsigned char> bytes) {
    unsigned same = 3; // the digits of kJisSameCells
    const std::size_t size = bytes.size();
    for (std::size_t i = ascii_prefix_length(bytes); i + 1 < size && same != 0;) {
        const unsigned char b = bytes[i], c = bytes[i + 1];
        same &= in(b, 0xA1, 0xFE) && in(c, 0xA1, 0xFE)
                    ? static_cast<unsigned>(kJisSameCells[b - 0xA1][c - 0xA1] - '0')
                    : 0u;
        i += 2;
        i += ascii_prefix_length(bytes.subspan(i));
    }
    return static_cast<std::uint8_t>(((same & 1u) != 0 ? 1u << kGbTable : 0u) |
                                     ((same & 2u) != 0 ? 1u << kUhcTable : 0u));
}

namespace {

// Shift_JIS: JIS X 0208 rows two to a lead byte (81-9F, E0-EF) with trail
// bytes 40-7E and 80-FC; half-width katakana as single bytes A1-DF.
void read_shift_jis(std::span<const unsigned char> bytes, ForeignReadings::Cursor& cursor) {
    Tally& tally = cursor.tally;
    const std::size_t size = bytes.size();
    std::size_t i = cursor.at;
    // A hopeless reading (detect_evidence.h) is no contender: it stops,
    // which keeps the readings of text in ours cheap.
    while (i < size && !tally.hopeless()) {
        const unsigned char b = bytes[i];
        if (b < 0x80) {
            i = tally.ascii_from(bytes, i);
            continue;
        }
        if (in(b, 0xA1, 0xDF)) {
            take_jis(tally, kJisHalfwidthKanaByte);
            ++i;
            continue;
        }
        if (!in(b, 0x81, 0x9F) && !in(b, 0xE0, 0xFC)) {
            tally.invalid();
            ++i;
            continue;
        }
        if (i + 1 == size)
            break; // cut by the end
        const unsigned char c = bytes[i + 1];
        if (!in(c, 0x40, 0xFC) || c == 0x7F) {
            tally.invalid();
            ++i;
            continue;
        }
        if (b >= 0xF0) {
            take_jis(tally, kJisRare);
        } else {
            const unsigned pair_row = (b <= 0x9F ? b - 0x81u : b - 0xC1u) * 2;
            const bool second = c >= 0x9F;
            const unsigned cell = second ? c - 0x9Fu : c - (c >= 0x80 ? 0x41u : 0x40u);
            take_jis(tally, jis_cell(pair_row + (second ? 1 : 0), cell));
        }
        i += 2;
    }
    cursor.at = i;
}

// Johab's hangul: 1, then five bits each for the initial, the medial and
// the final; fill codes are initial 1, medial 2 and final 1.
constexpr std::int8_t kNo = -1;
constexpr std::int8_t kJohabMedial[32] = {kNo, kNo, kNo, 0,   1,   2,  3,  4,  kNo, kNo, 5,
                                          6,   7,   8,   9,   10,  kNo, kNo, 11, 12, 13,  14,
                                          15,  16,  kNo, kNo, 17,  18,  19, 20, kNo, kNo};
constexpr std::int8_t kJohabFinal[32] = {kNo, 0,  1,  2,  3,  4,  5,  6,  7,  8,   9,
                                         10,  11, 12, 13, 14, 15, 16, kNo, 17, 18, 19,
                                         20,  21, 22, 23, 24, 25, 26, 27, kNo, kNo};

} // namespace

char32_t johab_syllable(unsigned code) {
    const unsigned initial = (code >> 10) & 31, medial = (code >> 5) & 31, final = code & 31;
    if (initial < 2 || initial > 20 || kJohabMedial[medial] == kNo || kJohabFinal[final] == kNo)
        return 0;
    return 0xAC00 + ((initial - 2) * 21 + static_cast<unsigned>(kJohabMedial[medial])) * 28 +
           static_cast<unsigned>(kJohabFinal[final]);
}

namespace {

// Johab, weighed as UHC's Korean: syllables with leads 84-D3 (trails
// 41-7E, 81-FE), symbols and hanja with leads D8-F9 (trails 31-7E, 91-FE).
void read_johab(std::span<const unsigned char> bytes, ForeignReadings::Cursor& cursor) {
    Tally& tally = cursor.tally;
    const int* weights = kClassWeights[kUhcTable];
    const std::size_t size = bytes.size();
    std::size_t i = cursor.at;
    // A hopeless reading (detect_evidence.h) is no contender: it stops,
    // which keeps the readings of text in ours cheap.
    while (i < size && !tally.hopeless()) {
        const unsigned char b = bytes[i];
        if (b < 0x80) {
            i = tally.ascii_from(bytes, i);
            continue;
        }
        if (i + 1 == size)
            break; // cut by the end
        const unsigned char c = bytes[i + 1];
        int weight = kInvalidWeight;
        bool letter = false;
        if (in(b, 0x84, 0xD3) && (in(c, 0x41, 0x7E) || in(c, 0x81, 0xFE))) {
            if (const char32_t u = johab_syllable(static_cast<unsigned>(b) << 8 | c)) {
                weight = weights[classify(kUhcTable, u)];
                letter = true;
            } else {
                weight = weights[kOtherSymbol]; // a jamo alone, or nothing
            }
        } else if (in(b, 0xD8, 0xF9) && c >= 0x31 && test_bit(kJohabSymbols[b - 0xD8], c - 0x31u)) {
            letter = b >= 0xE0;
            weight = letter ? weights[kFirstHan] : weights[kOtherSymbol];
        }
        if (weight <= kInvalidWeight) {
            tally.invalid();
            ++i;
            continue;
        }
        tally.wide(weight, letter);
        i += 2;
    }
    cursor.at = i;
}

bool is_mark(int page, unsigned char b) {
    return b >= 0x80 && ((kSingleByteMarks[page][(b - 0x80) / 64] >> (b % 64)) & 1u);
}

bool follows(int page, unsigned char first, unsigned char second) {
    const std::uint16_t* const begin = kMarkPairs + kMarkPairsStart[page];
    const std::uint16_t* const end = kMarkPairs + kMarkPairsStart[page + 1];
    return std::binary_search(begin, end, static_cast<std::uint16_t>(first << 8 | second));
}

// A single-byte code page: each byte from 0x80 up is one letter or symbol,
// weighed with the byte before it.
void read_single_byte(std::span<const unsigned char> bytes, int page,
                      ForeignReadings::SingleByteCursor& cursor) {
    Evidence& evidence = cursor.evidence;
    const int* const weights = kSingleByteWeights[page];
    const int* const run = kRunWeights[page];
    // Only Thai has combining marks: the other pages need not look for them.
    const bool has_marks = (kSingleByteMarks[page][0] | kSingleByteMarks[page][1]) != 0;
    bool after_high = cursor.after_high;
    unsigned char previous = cursor.previous;
    std::size_t i = cursor.at;
    while (i < bytes.size() && !hopeless(evidence)) {
        const unsigned char b = bytes[i];
        if (b < 0x80) {
            i += ascii_prefix_length(bytes.subspan(i));
            after_high = false;
            continue;
        }
        // A combining mark after ASCII, or after a mark it does not follow
        // in the page's text, is none of its text (the first byte may have
        // lost its letter to a cut).
        const bool stray_mark = has_marks && i > 0 && is_mark(page, b) &&
                                (!after_high || (is_mark(page, previous) && !follows(page, previous, b)));
        previous = b;
        ++i;
        const int weight = stray_mark ? kInvalidWeight : weights[b - 0x80];
        evidence.score += weight + run[after_high ? 1 : 0];
        ++evidence.characters;
        if (weight <= kInvalidWeight)
            ++evidence.invalid;
        else
            ++evidence.letters;
        after_high = true;
    }
    cursor.at = i;
    cursor.after_high = after_high;
    cursor.previous = previous;
}

constexpr Foreign kSingleBytePages[kSingleByteCount] = {
    Foreign::windows_1251, Foreign::koi8_r, Foreign::iso_8859_7, Foreign::windows_1252, Foreign::windows_874};

bool is_control(char32_t u) {
    return (u < 0x20 && u != '\t' && u != '\n' && u != '\r') || (u >= 0x7F && u < 0xA0);
}

// UTF-16 in either byte order: each unit (or surrogate pair) one character.
void read_utf16(std::span<const unsigned char> bytes, bool little_endian,
                ForeignReadings::Utf16Cursor& cursor) {
    Evidence& evidence = cursor.evidence;
    const auto unit = [&](std::size_t i) -> char32_t {
        return little_endian ? bytes[i] | bytes[i + 1] << 8 : bytes[i] << 8 | bytes[i + 1];
    };
    const std::size_t size = bytes.size() & ~std::size_t{1};
    std::size_t i = cursor.at;
    for (; i < size && !hopeless(evidence); i += 2) {
        char32_t u = unit(i);
        int length = 2;
        if (u == 0xFEFF && i == 0) {
            evidence.score += kByteOrderMarkWeight;
            continue;
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 4 > size)
                break; // cut by the end
            const char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) {
                u = 0xFFFF;
            } else {
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                length = 4;
                i += 2;
            }
        }
        if ((u >= 0xD800 && u <= 0xDFFF) || u == 0xFFFE || u == 0xFFFF || is_control(u)) {
            evidence.score += kInvalidWeight;
            ++evidence.invalid;
            continue;
        }
        const UnicodeClass cls = unicode_class(u);
        evidence.score += kUnicodeClassWeights[cls] + length * kAnyByteWeight;
        ++evidence.characters;
        evidence.letters += cls != kAsciiText ? 1 : 0;
    }
    cursor.at = i;
}

bool contains(std::span<const unsigned char> bytes, std::string_view what) {
    const auto* begin = reinterpret_cast<const char*>(bytes.data());
    return std::string_view(begin, bytes.size()).find(what) != std::string_view::npos;
}

} // namespace

ForeignReadings::ForeignReadings()
    : euc_jp_{0, japanese_tally()}, shift_jis_{0, japanese_tally()}, johab_{0, Tally(kUhcTable)} {}

void ForeignReadings::skip(std::size_t at) {
    euc_jp_.at = shift_jis_.at = johab_.at = at;
    for (SingleByteCursor& cursor : single_byte_)
        cursor.at = at;
    skipped_ = at;
}

void ForeignReadings::advance(std::span<const unsigned char> prefix) {
    read_euc_jp(prefix, euc_jp_);
    read_shift_jis(prefix, shift_jis_);
    read_johab(prefix, johab_);
    for (int page = 0; page < kSingleByteCount; ++page)
        read_single_byte(prefix, page, single_byte_[page]);
    // UTF-16 text has a zero byte in each unit of ASCII, or else (CJK,
    // hangul) about half its bytes from 0x80 up; mostly-ASCII text is no
    // UTF-16 and is spared the two readings.
    high_bytes_ += count_high_bytes(prefix.subspan(std::min(std::max(counted_, skipped_), prefix.size())));
    if (!zero_byte_)
        zero_byte_ = std::memchr(prefix.data() + counted_, 0, prefix.size() - counted_) != nullptr;
    counted_ = prefix.size();
    utf16_ = high_bytes_ * 5 >= prefix.size() || zero_byte_;
    if (utf16_) {
        read_utf16(prefix, true, utf16le_);
        read_utf16(prefix, false, utf16be_);
    }
}

std::array<ForeignReading, kForeignReadingCount> ForeignReadings::readings() const {
    std::array<ForeignReading, kForeignReadingCount> readings;
    readings[0] = {Foreign::euc_jp, euc_jp_.tally.evidence()};
    readings[1] = {Foreign::shift_jis, shift_jis_.tally.evidence()};
    readings[2] = {Foreign::johab, johab_.tally.evidence()};
    readings[3] = {Foreign::utf_16le, utf16le_.evidence};
    readings[4] = {Foreign::utf_16be, utf16be_.evidence};
    if (!utf16_) {
        // No reading at all: as unlikely as a reading can be.
        readings[3].evidence = readings[4].evidence = Evidence{};
        readings[3].evidence.score = readings[4].evidence.score = kInvalidWeight * static_cast<long>(kHopeless);
        readings[3].evidence.invalid = readings[4].evidence.invalid = kHopeless;
    }
    for (int page = 0; page < kSingleByteCount; ++page)
        readings[5 + static_cast<std::size_t>(page)] = {kSingleBytePages[page],
                                                        single_byte_[page].evidence};
    return readings;
}

std::array<ForeignReading, kForeignReadingCount> read_foreign(std::span<const unsigned char> bytes) {
    ForeignReadings readings;
    readings.advance(bytes);
    return readings.readings();
}

Foreign seven_bit_foreign(std::span<const unsigned char> bytes) {
    // ESC $ ) C designates KS X 1001 (ISO-2022-KR); ESC $ @, ESC $ B and
    // ESC $ ( D switch to JIS X 0208 or 0212 (ISO-2022-JP).
    if (std::memchr(bytes.data(), 0x1B, bytes.size()) != nullptr) {
        if (contains(bytes, "\x1B$)C"))
            return Foreign::iso_2022_kr;
        if (contains(bytes, "\x1B$B") || contains(bytes, "\x1B$@") || contains(bytes, "\x1B$(D"))
            return Foreign::iso_2022_jp;
    }
    // UTF-16 whose bytes are all below 0x80: ASCII with a zero byte each,
    // Cyrillic, kana, the commonest CJK punctuation, common hanzi.
    // Read as UTF-16, ASCII text makes characters of all kinds, many of
    // them rare hanzi (two letters from 'N' on) or general punctuation (a
    // letter and a space), never one with a zero byte.
    constexpr std::size_t kFewestUnits = 6;
    const std::size_t units = bytes.size() / 2;
    if (units < kFewestUnits)
        return Foreign::none;
    // A zero byte in a quarter of the units or more, all on one side: the
    // ASCII of UTF-16, whatever the rest is; text has no zero bytes.
    if (std::memchr(bytes.data(), 0, bytes.size()) != nullptr) {
        std::size_t zeros[2] = {};
        for (std::size_t i = 0; i < units * 2; ++i)
            zeros[i % 2] += bytes[i] == 0 ? 1 : 0;
        for (const int odd : {0, 1})
            if (zeros[odd] * 4 >= units && zeros[1 - odd] == 0)
                return odd ? Foreign::utf_16le : Foreign::utf_16be;
    }
    // Its first 256 units tell: UTF-16 is so from its first characters on.
    constexpr std::size_t kUnitsJudged = 256;
    const std::size_t judged = std::min(units, kUnitsJudged);
    for (const bool little_endian : {true, false}) {
        std::size_t likely = 0, unlikely = 0;
        for (std::size_t i = 0; i < judged * 2 && unlikely * 10 <= judged; i += 2) {
            const char32_t u = little_endian ? bytes[i] | bytes[i + 1] << 8 : bytes[i] << 8 | bytes[i + 1];
            switch (unicode_class(u)) {
            case kAsciiText:
            case kOtherAlphabet:
            case kKana:
            case kCommonHan:
                ++likely;
                break;
            case kCjkPunctuation: {
                // The ideographic comma and full stop, the corner brackets.
                const bool common = u == 0x3001 || u == 0x3002 || (u >= 0x300C && u <= 0x300F);
                likely += common ? 1 : 0;
                unlikely += common ? 0 : 1;
                break;
            }
            default:
                ++unlikely;
                break;
            }
        }
        if (likely * 10 >= judged * 9)
            return little_endian ? Foreign::utf_16le : Foreign::utf_16be;
    }
    return Foreign::none;
}

} // namespace cjkconv::detect
