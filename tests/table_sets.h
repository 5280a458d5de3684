// Each encoding's pair of tables under its short name, for tests that go
// over all three.
#pragma once

#include <cstdint>

#include "encodings.h"
#include "tables.h"

struct TableSet {
    const char* name;
    const cjk::ForwardRow* forward;
    const std::uint16_t* const* reverse;
    const cjk::FlatReverseTable* flat_reverse;
    const cjk::Encoding* encoding; // the same tables as the library selects them
};

inline const TableSet kGbk{"gbk", cjk::gbk_to_ucs, cjk::ucs_to_gbk_index,
                           &cjk::gbk_flat_reverse, &cjk::kGbk};
inline const TableSet kBig5{"big5", cjk::big5_to_ucs, cjk::ucs_to_big5_index,
                            &cjk::big5_flat_reverse, &cjk::kBig5};
inline const TableSet kUhc{"uhc", cjk::uhc_to_ucs, cjk::ucs_to_uhc_index,
                           &cjk::uhc_flat_reverse, &cjk::kUhc};
