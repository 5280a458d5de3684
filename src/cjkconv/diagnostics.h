// Every message that cjkconv writes about a conversion, in one place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "encodings.h"
#include "stream.h"

namespace cjkconv {

// Writes "cjkconv: LINE" and a line end to standard error.
void report(std::string_view line);

// Why the conversion of `file` (an input's name, or "standard input")
// stopped: bad input or a character with no code in `to`.
std::string describe_stop(const StreamStatus& status, const EncodingName& from,
                          const EncodingName& to, std::string_view file);

// -f auto could not tell the encoding of `file`: `answer` is what --detect
// says of it, "unknown (big5 or uhc)".
std::string undetected(std::string_view file, std::string_view answer);

// "WHAT: the reason" for a failed system call.
std::string describe_error(std::string_view what, int error);

// Said of the -o target when the run fails.
std::string left_unchanged(std::string_view target, bool existed);

// The count of replacements at the end of a run with -c.
std::string replaced_count(std::uint64_t count, std::string_view replacement);

} // namespace cjkconv
