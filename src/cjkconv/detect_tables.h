// The detector's data: character classes and their weights, derived from
// the library's code tables and the frequencies fitted to texts of each
// (tools/detect_frequencies.py) by tools/gen_detect_tables.py
// (detect_tables.cpp is its output and says how many codes each class
// holds).
#pragma once

#include <cstdint>

namespace cjkconv::detect {

// The three code tables, in this order throughout the detector.
enum Table : int { kGbTable, kBig5Table, kUhcTable, kTableCount };

// What a decoded double-byte character is, by the area of its table.
enum CharClass : int {
    kTier1,           // the most frequent characters of the table's text, half of it
    kTier2,           // the next most frequent, up to nine tenths of it
    kFirstHan,        // GB 2312 first level, Big5 frequent block, any KS X 1001 hanja
    kSecondHan,       // GB 2312 second level, Big5 less frequent block
    kOpenHangul,      // syllables of KS X 1001 without a final consonant
    kClosedHangul,    // the other syllables of KS X 1001's 2350
    kExtensionHangul, // the other syllables, from UHC's extension
    kPunctuation,     // punctuation that all three code sets carry
    kFullwidthAlnum,  // fullwidth digits and Latin letters
    kOtherSymbol,     // every other symbol and letter
    kClassCount
};

using ClassWeights = int[kClassCount];

// Thousandths of a nat: how much likelier a character of each class is in
// text of each table than as a random pair of bytes.
extern const ClassWeights kClassWeights[kTableCount];
// Distinct code points of each class in each table: the counts the weights
// were derived from (the tests check the classification against them).
extern const int kClassSizes[kTableCount][kClassCount];
// A pair that decodes to no character, or a byte that begins none.
extern const int kInvalidWeight;
// Between two double-byte characters: nothing, or spaces only.
extern const int kAdjacentWeight[kTableCount];
extern const int kSpacedWeight[kTableCount];
// Each side of a double-byte character that touches an ASCII letter or digit.
extern const int kGluedWeight[kTableCount];

// Lone characters, with ASCII on both sides, in four contexts: an ASCII
// letter or digit right before the character adds 2, one right after it 1
// (an apostrophe has both, an opening quotation mark one after, an ellipsis
// or a one-word translation mostly neither).  The most frequent of each
// table's in each context, in code point order from kLoneStart[table *
// kLoneContexts + context], weighed as such; any other lone character
// weighs as its class plus kLoneRestWeight, the log of the share of that
// context's lone characters left to it.
inline constexpr int kLoneContexts = 4;
extern const std::uint16_t kLonePoints[];
extern const std::int16_t kLoneWeights[];
extern const int kLoneStart[kTableCount * kLoneContexts + 1];
extern const int kLoneRestWeight[kTableCount * kLoneContexts];

// The tiers: hanzi of GB 2312 and Big5, hangul of UHC, and a list of the
// rest (code point << 4 | tier) in code point order, table by table from
// kTierOthersStart.
extern const std::uint64_t kTierHanGb1[328];
extern const std::uint64_t kTierHanGb2[328];
extern const std::uint64_t kTierHanBig51[328];
extern const std::uint64_t kTierHanBig52[328];
extern const std::uint64_t kTierHangul1[175];
extern const std::uint64_t kTierHangul2[175];
extern const std::uint32_t kTierOthers[];
extern const int kTierOthersStart[kTableCount + 1];

extern const std::uint64_t kGbFirstLevelHan[328];  // U+4E00-U+9FFF
extern const std::uint64_t kBig5FrequentHan[328];  // U+4E00-U+9FFF
extern const std::uint64_t kKsx1001Hangul[175];    // U+AC00-U+D7A3
extern const std::uint16_t kSharedPunctuation[47]; // ascending

} // namespace cjkconv::detect
