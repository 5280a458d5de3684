// The table of three-byte UTF-8 forms (utf8.h), computed by the compiler.
#include "utf8.h"

namespace cjk {

constinit const Utf8ThreeForms kUtf8ThreeForms = make_utf8_three_forms();

} // namespace cjk
