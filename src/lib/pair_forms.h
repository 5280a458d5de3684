// Every pair's UTF-8 form in one table per encoding, for the decoder's
// baseline fast paths: indexed by the pair's two bytes as one 16-bit
// word loaded in the machine's byte order (pair_index), 4 bytes a pair, the
// form's bytes first and its length in the last byte; all 0 where the pair
// is no character (no row, no column, or an empty cell).  One load gives
// what the forward table and the table of three-byte forms give in two,
// without the tests of the row and column.  A 7-bit "lead" answers for
// itself whatever follows it: the entry of (b, x), b below 0x80, is the
// byte b, length 1, so that a loop over character starts needs no branch
// on what a character is; its second byte, never written, is 0x80, as in
// every three-byte form (see kSeenAsUsual).  The rows of 0x80 and 0xFF,
// which begin nothing, stay 0.  Built at compile time from the forward tables, in each table's
// own file (tables/*.cpp); each Encoding carries its own.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "tables.h"
#include "textencoding.h"

namespace cjk {

// The entry of the pair (first, second): their 16-bit word as a load from
// memory gives it, so that a loop over character starts needs no swap.
constexpr unsigned pair_index(unsigned first, unsigned second) {
    return std::endian::native == std::endian::little ? second << 8 | first : first << 8 | second;
}

struct alignas(64) PairForms {
    uchar form[0x10000][4];
};

constexpr PairForms make_pair_forms(const ForwardTable& table) {
    PairForms forms{};
    for (int lead = 0; lead < 0x80; ++lead)
        for (int second = 0; second < 0x100; ++second) {
            forms.form[pair_index(lead, second)][0] = static_cast<uchar>(lead);
            forms.form[pair_index(lead, second)][1] = 0x80;
            forms.form[pair_index(lead, second)][3] = 1;
        }
    for (int row = 0; row < kForwardRows; ++row)
        for (int column = 0; column < kForwardColumns; ++column) {
            const std::uint32_t cp = table[row][column];
            if (cp == 0)
                continue;
            uchar* form = forms.form[pair_index(kLeadFirst + row, kTrailFirst + column)];
            if (cp < 0x80) {
                form[0] = static_cast<uchar>(cp);
                form[3] = 1;
            } else if (cp < 0x800) {
                form[0] = static_cast<uchar>(0xC0 | cp >> 6);
                form[1] = static_cast<uchar>(0x80 | (cp & 0x3F));
                form[3] = 2;
            } else {
                form[0] = static_cast<uchar>(0xE0 | cp >> 12);
                form[1] = static_cast<uchar>(0x80 | (cp >> 6 & 0x3F));
                form[2] = static_cast<uchar>(0x80 | (cp & 0x3F));
                form[3] = 3;
            }
        }
    return forms;
}

extern const PairForms gbk_pair_forms;
extern const PairForms big5_pair_forms;
extern const PairForms uhc_pair_forms;

// An entry as one 32-bit word, and the form's length in it (the last byte
// in memory, wherever the word's byte order puts it).
inline std::uint32_t pair_form_word(const PairForms& forms, unsigned index) {
    std::uint32_t word;
    std::memcpy(&word, forms.form[index], 4);
    return word;
}
constexpr unsigned pair_form_length(std::uint32_t word) {
    return std::endian::native == std::endian::little ? word >> 24 : word & 0xFF;
}

// The bits that every three-byte form and every 7-bit lead's entry has set,
// and no other entry has both of: the low bit of the length (3 or 1, not
// 2 or 0) and the high bit of the second byte (a continuation byte, or the
// lead's 0x80, where a pair's one-byte form has 0).  One AND of the entries
// of a run of characters tells whether each wrote as many bytes as it
// takes in the source plus one for a pair.
inline constexpr std::uint32_t kSeenAsUsual =
    std::endian::native == std::endian::little ? 0x01008000u : 0x00800001u;

} // namespace cjk
