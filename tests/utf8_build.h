// Builds UTF-8 in the tests independently of the library's reader, so that
// the two can check each other.
#pragma once

#include <cstdint>
#include <string>

// `value` as a UTF-8 sequence of exactly `length` bytes (1 to 6).  A length
// longer than the value needs gives the overlong form; the value must fit.
inline std::string utf8_of_length(std::uint32_t value, int length) {
    static constexpr unsigned char kLeadMarker[7] = {0, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    std::string out(static_cast<std::size_t>(length), '\0');
    for (int i = length - 1; i > 0; --i) {
        out[static_cast<std::size_t>(i)] = static_cast<char>(0x80 | (value & 0x3F));
        value >>= 6;
    }
    out[0] = static_cast<char>(kLeadMarker[length] | value);
    return out;
}

// The shortest UTF-8 form of a value up to 0x7FFFFFFF.
inline std::string utf8(std::uint32_t value) {
    const int length = value < 0x80        ? 1
                       : value < 0x800     ? 2
                       : value < 0x10000   ? 3
                       : value < 0x200000  ? 4
                       : value < 0x4000000 ? 5
                                           : 6;
    return utf8_of_length(value, length);
}
