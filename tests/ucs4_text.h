// UCS-4 text in the tests, built independently of the core: 32-bit code
// points in the machine's byte order, from and to well-formed UTF-8.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The code points of well-formed UTF-8 (forms of up to four bytes).
inline std::vector<std::uint32_t> code_points_of_utf8(const std::string& utf8) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        std::uint32_t cp = length == 1 ? b : b & (0x7Fu >> length);
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out.push_back(cp);
        i += length;
    }
    return out;
}

inline std::vector<std::uint32_t> units_of(const std::string& ucs4) {
    std::vector<std::uint32_t> out(ucs4.size() / 4);
    if (!out.empty())
        std::memcpy(out.data(), ucs4.data(), out.size() * 4);
    return out;
}

inline std::string ucs4_of(const std::vector<std::uint32_t>& units) {
    std::string out(units.size() * 4, '\0');
    if (!out.empty())
        std::memcpy(out.data(), units.data(), out.size());
    return out;
}

inline std::string ucs4_of_utf8(const std::string& utf8) { return ucs4_of(code_points_of_utf8(utf8)); }
