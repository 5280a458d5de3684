// Shapes of the code tables and the two lookups over them.
//
// A forward table maps a double-byte code to a code point: 126 rows (lead
// bytes 0x81-0xFE) of 191 entries (trail bytes 0x40-0xFE), 0 where the pair
// is not a character.  A reverse index maps a code point to a double-byte
// code through 256 slots of 256-entry pages, a null slot where nothing in
// its range encodes.  Beside each index, a flat table of every code point's
// code, built from it at compile time: the same answers in one load and no
// test, which the encoder's kernels need.  The tables themselves are
// generated (tools/gen_tables.py).
#pragma once

#include <cstdint>

namespace cjk {

inline constexpr std::uint8_t kLeadFirst = 0x81;
inline constexpr std::uint8_t kLeadLast = 0xFE;
inline constexpr std::uint8_t kTrailFirst = 0x40;
inline constexpr std::uint8_t kTrailLast = 0xFE;
inline constexpr int kForwardRows = kLeadLast - kLeadFirst + 1;     // 126
inline constexpr int kForwardColumns = kTrailLast - kTrailFirst + 1; // 191

using ForwardRow = std::uint16_t[kForwardColumns];
using ForwardTable = ForwardRow[kForwardRows];
using ReversePage = std::uint16_t[256];
// A slot of a reverse index: its page, or null.  Code receives an index as a
// pointer to its first slot, as it receives a forward table as a pointer to
// its first row.
using ReverseSlot = const std::uint16_t*;
using ReverseIndex = const ReverseSlot[256];

// A forward table is stored with one entry of padding after its last cell,
// so that a vector kernel reading a cell as 4 bytes (gathers come in 32-bit
// lanes) stays inside the table at the last cell too.
struct PaddedForwardTable {
    ForwardTable cells;
    std::uint16_t padding;
};

extern const PaddedForwardTable gbk_to_ucs_padded;
extern const PaddedForwardTable big5_to_ucs_padded;
extern const PaddedForwardTable uhc_to_ucs_padded;

inline constexpr const ForwardTable& gbk_to_ucs = gbk_to_ucs_padded.cells;
inline constexpr const ForwardTable& big5_to_ucs = big5_to_ucs_padded.cells;
inline constexpr const ForwardTable& uhc_to_ucs = uhc_to_ucs_padded.cells;

extern const ReverseIndex ucs_to_gbk_index;
extern const ReverseIndex ucs_to_big5_index;
extern const ReverseIndex ucs_to_uhc_index;

// The reverse index laid out flat: entry c is the code of U+c, 0 where it
// has none, and below 0x80 the code point itself (a 7-bit character is
// that byte, which no double-byte code is), so that a loop may take 7-bit
// and double-byte characters the same way: a code above 0xFF is two
// bytes, any other one.  One entry of padding follows, so that a vector
// kernel reading an entry as 4 bytes stays inside at U+FFFF too.  128 KB
// of read-only data per encoding, for one load per character instead of
// two dependent ones.
struct alignas(64) FlatReverseTable {
    std::uint16_t code[0x10000];
    std::uint16_t padding;
};

// Entry c of the flat table of `index`.
constexpr std::uint16_t flat_reverse_entry(const ReverseSlot* index, unsigned c) {
    const std::uint16_t* page = index[c >> 8];
    return c < 0x80 ? static_cast<std::uint16_t>(c) : page ? page[c & 0xFF] : 0;
}

constexpr FlatReverseTable make_flat_reverse(const ReverseSlot* index) {
    FlatReverseTable flat{};
    for (unsigned c = 0; c < 0x10000; ++c)
        flat.code[c] = flat_reverse_entry(index, c);
    return flat;
}

extern const FlatReverseTable gbk_flat_reverse;
extern const FlatReverseTable big5_flat_reverse;
extern const FlatReverseTable uhc_flat_reverse;

// The row of a lead byte and the column of a trail byte.  Below the range
// the subtraction wraps to a large value, so one unsigned comparison with
// kForwardRows (kForwardColumns) tells whether the byte has a row (column).
constexpr unsigned forward_row(std::uint8_t lead) { return lead - unsigned{kLeadFirst}; }
constexpr unsigned forward_column(std::uint8_t trail) { return trail - unsigned{kTrailFirst}; }
constexpr bool is_lead_byte(std::uint8_t b) { return forward_row(b) < kForwardRows; }

// Code point of the pair (lead, trail), or 0 when it is no character.  Bytes
// outside the table's geometry are answered without touching the table, so
// no caller can read outside its 126 x 191 cells.
inline std::uint16_t forward_lookup(const ForwardRow* table, std::uint8_t lead,
                                    std::uint8_t trail) {
    const unsigned row = forward_row(lead);
    const unsigned column = forward_column(trail);
    return row < kForwardRows && column < kForwardColumns ? table[row][column] : 0;
}

// Double-byte code (lead byte in the high 8 bits) of a code point, or 0 when
// it cannot be encoded.  Values above U+FFFF never touch the index.
inline std::uint16_t reverse_lookup(const ReverseSlot* index, std::uint32_t code_point) {
    if (code_point > 0xFFFF)
        return 0;
    const std::uint16_t* page = index[code_point >> 8];
    return page ? page[code_point & 0xFF] : 0;
}

} // namespace cjk
