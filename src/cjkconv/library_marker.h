// How cjkconv calls the library so that it can see every substitution.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace cjkconv {

// The substitute byte that cjkconv passes to the library.  0xFF is neither
// UTF-8 nor any lead or trail byte of the legacy encodings, so in either
// direction each 0xFF in the library's output marks one substitution,
// which cjkconv then reports or replaces by the user's substitute.
inline constexpr char kLibraryMarker = static_cast<char>(0xFF);
inline constexpr int kLibraryMarkerByte = 0xFF;

// The library counts in int32; a larger buffer is used in part.
inline std::int32_t as_library_count(std::size_t size) {
    return static_cast<std::int32_t>(
        std::min<std::size_t>(size, std::numeric_limits<std::int32_t>::max()));
}

} // namespace cjkconv
