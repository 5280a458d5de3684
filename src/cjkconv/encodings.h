// The encoding names that cjkconv accepts and the conversion number of the
// library that each one selects.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace cjkconv {

struct EncodingName {
    std::string_view name;        // shown first by `cjkconv -l`
    std::string_view aliases[2];  // further names, empty when unused
    std::uint32_t conversion;     // the library's number; unused for UTF-8
    bool is_utf8;
    bool reads_hz_escapes;        // decoding honours the HZ escapes
    std::string_view description;
};

// Every encoding that cjkconv knows, in the order `cjkconv -l` lists them.
std::span<const EncodingName> known_encodings();

// The entry whose name or alias equals `name`, ignoring ASCII case; null
// when there is none.
const EncodingName* find_encoding(std::string_view name);

} // namespace cjkconv
