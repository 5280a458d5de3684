// The decoder's states.  Only STATE_NORMAL and STATE_ALT_NORMAL (an HZ GB
// section is open) are resting states, the ones a call can end in and the
// wrappers' state word holds between calls; the other three describe a
// sequence that is half read and live only inside one call.
#pragma once

#include "textencoding.h"

namespace cjk {

inline constexpr int32 STATE_NORMAL = 0;
inline constexpr int32 STATE_LEAD = 1;
inline constexpr int32 STATE_ESCAPE = 2;
inline constexpr int32 STATE_ALT_NORMAL = 3;
inline constexpr int32 STATE_ALT_LEAD = 4;

} // namespace cjk
