// The encoding names that cjkconv accepts, how the tool reads and writes
// each encoding, and the conversion number of the library behind it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace cjkconv {

// How a decoder treats a '~' in its input.
enum class TildeReading {
    ordinary,  // '~' is a character (GB 2312, Big5, UHC)
    hz_escape, // '~' begins the HZ escapes (HZ)
};

// What the tool does with the library's legacy output.
enum class Writing {
    plain,           // as the library writes it
    hz,              // GB 2312 pairs in HZ sections, '~' doubled
    ks_x_1001_only,  // a UHC extension code (a byte below 0xA1) has no code here
};

struct EncodingName {
    std::string_view name;                      // in messages; first in `cjkconv -l`
    std::span<const std::string_view> aliases;  // the further names
    std::uint32_t conversion;                   // the library's number (its tables); unused for UTF-8
    bool is_utf8;
    TildeReading tildes;
    Writing writing;
    std::string_view description;
};

// Every encoding that cjkconv knows, in the order `cjkconv -l` lists them.
std::span<const EncodingName> known_encodings();

struct EncodingLookup {
    const EncodingName* encoding = nullptr;  // null when the name is not accepted
    std::string_view refusal;  // why a known name is refused; empty for an unknown one
};

// The entry whose name or alias equals `name`, ignoring ASCII case.
EncodingLookup find_encoding(std::string_view name);

} // namespace cjkconv
