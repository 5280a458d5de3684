// Which conversion numbers this library claims, and which tables each uses.
// Both directions select through here so that they can never disagree.
#pragma once

#include <cstdint>

#include "kernels/kernel.h"
#include "pair_forms.h"
#include "tables.h"

namespace cjk {

struct Encoding {
    const ForwardRow* forward;
    const ReverseSlot* reverse;
    const std::uint16_t* flat_reverse; // the same laid out flat (FlatReverseTable): for the kernels
    bool hz_escapes;                  // honoured on the way into UTF-8 only
    // Read as plain double-byte text, the lowest byte that can follow a
    // lead byte as its trail.  EUC-CN's trails are A1-FE, so an ASCII byte
    // after a lead byte is no trail; Big5's and UHC's begin at 0x40.
    std::uint8_t lowest_trail;
    // Which decoder kernel is fastest on the language's texts.
    TextShape text = TextShape::unbroken;
    // Every pair's UTF-8 form, for the decoder's baseline paths (null: they
    // look each cell up in `forward`).
    const PairForms* pair_forms = nullptr;
};

// The tables the decoder reads the encoding through.
constexpr DecoderTables decoder_tables(const Encoding& encoding) {
    return {encoding.forward, encoding.pair_forms, encoding.text};
}

inline constexpr Encoding kGbk{gbk_to_ucs, ucs_to_gbk_index, gbk_flat_reverse.code, true, 0x80,
                               TextShape::unbroken, &gbk_pair_forms};
inline constexpr Encoding kBig5{big5_to_ucs, ucs_to_big5_index, big5_flat_reverse.code, false,
                                kTrailFirst, TextShape::unbroken, &big5_pair_forms};
inline constexpr Encoding kUhc{uhc_to_ucs, ucs_to_uhc_index, uhc_flat_reverse.code, false,
                               kTrailFirst, TextShape::spaced_words, &uhc_pair_forms};

// Claimed but refused in both directions: -1 at once, nothing touched.
inline constexpr std::uint32_t kRefusedConversion = 18;

// The tables for a claimed conversion number, or null for a number that
// goes to the platform library (18 included: callers test it first).
inline const Encoding* claimed_encoding(std::uint32_t conversion) {
    switch (conversion) {
    case 4:
        return &kBig5;
    case 6:
    case 20:
        return &kUhc;
    case 16:
    case 17:
        return &kGbk;
    default:
        return nullptr;
    }
}

} // namespace cjk
