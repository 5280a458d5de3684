// The bytes of HZ's escapes: "~{" opens a GB section, "~}" closes it, and a
// '~' before anything else is handled by the decoder's steps alone.
#pragma once

#include "textencoding.h"

namespace cjk {

inline constexpr uchar kHzEscape = '~';
inline constexpr uchar kHzOpen = '{';
inline constexpr uchar kHzClose = '}';

} // namespace cjk
