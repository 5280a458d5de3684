// The encoding tables of EUC-KR: those of Unified Hangul Code without its
// extension codes, the ones with a byte below 0xA1 (8822 hangul
// syllables), which KS X 1001 does not have.
#pragma once

#include "convert.h"

namespace cjkconv {

// Built from the library's UHC tables when first asked for, then constant.
const cjk::Encoding& ks_x_1001_tables();

} // namespace cjkconv
