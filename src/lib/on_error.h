// What a conversion does with a sequence that it cannot convert: a byte
// sequence that is no character of the source, or a character that has no
// code in the target.  Chosen per call; the kernels serve both choices.
#pragma once

#include <cstdint>

namespace cjk {

enum class OnError : std::uint8_t {
    substitute, // write the substitute in its place and go on (the exported wrappers)
    stop,       // stop in front of it and say what it is (cjkconv, iconv(3))
};

} // namespace cjk
