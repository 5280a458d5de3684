// What cjkconv's stages share in calling the conversion core: the tables
// behind the library's numbers, and its buffers as the core takes them.
#pragma once

#include <cstdint>
#include <span>

#include "convert.h"
#include "encodings.h"

namespace cjkconv {

// The tables that the library's number names (16, 4 or 6, as the encoding
// table of encodings.cpp gives them).
inline const cjk::Encoding& tables_of(std::uint32_t conversion) {
    return *cjk::claimed_encoding(conversion);
}

inline std::span<const uchar> bytes_of(std::span<const char> bytes) {
    return {reinterpret_cast<const uchar*>(bytes.data()), bytes.size()};
}

inline std::span<uchar> bytes_of(std::span<char> bytes) {
    return {reinterpret_cast<uchar*>(bytes.data()), bytes.size()};
}

} // namespace cjkconv
