// Each encoding's pair of tables under its short name, for tests that go
// over all three.
#pragma once

#include <cstdint>

#include "tables.h"

struct TableSet {
    const char* name;
    const cjk::ForwardRow* forward;
    const std::uint16_t* const* reverse;
};

inline const TableSet kGbk{"gbk", cjk::gbk_to_ucs, cjk::ucs_to_gbk_index};
inline const TableSet kBig5{"big5", cjk::big5_to_ucs, cjk::ucs_to_big5_index};
inline const TableSet kUhc{"uhc", cjk::uhc_to_ucs, cjk::ucs_to_uhc_index};
