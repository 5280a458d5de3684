// The conversions this module offers glibc: each of our character sets to
// and from glibc's internal UCS-4 ("INTERNAL") and UTF-8, under the names
// of the gconv-modules file beside it.
#pragma once

#include "convert.h"

namespace cjk::gconv {

// A character set by the name glibc gives a step (upper case, "//" at the
// end), with its tables and whether it is HZ (escapes read, and written).
struct Charset {
    const char* name;
    const Encoding* tables;
    bool hz;
};

// What one step does: decode a character set into a Unicode form, or
// encode the other way.  Constant data, shared by every descriptor.
struct StepPlan {
    const Charset* charset;
    bool decoding;
    UnicodeForm unicode;
};

// The plan for a step from `from` to `to`, or null when this module does
// not convert between them.
const StepPlan* plan_for(const char* from, const char* to);

} // namespace cjk::gconv
