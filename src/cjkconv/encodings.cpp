#include "encodings.h"

#include <algorithm>

namespace cjkconv {

namespace {

// Conversion 16 decodes EUC-CN with the HZ escapes and encodes plain EUC-CN;
// 4 is Big5 and 6 Unified Hangul Code, as the library numbers them.
constexpr EncodingName kEncodings[] = {
    {"gb2312", {"euc-cn", ""}, 16, false, true,
     "GB 2312 in EUC-CN form; HZ escapes are read, plain EUC-CN is written"},
    {"big5", {"cp950", ""}, 4, false, false, "Big5 as code page 950, with the ETEN extensions"},
    {"uhc", {"cp949", ""}, 6, false, false, "Unified Hangul Code (code page 949)"},
    {"utf-8", {"utf8", ""}, 0, true, false, "UTF-8"},
};

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, {}, lower_ascii, lower_ascii);
}

} // namespace

std::span<const EncodingName> known_encodings() { return kEncodings; }

const EncodingName* find_encoding(std::string_view name) {
    if (name.empty())
        return nullptr;
    for (const EncodingName& encoding : kEncodings) {
        if (equal_ignoring_case(name, encoding.name))
            return &encoding;
        for (std::string_view alias : encoding.aliases)
            if (!alias.empty() && equal_ignoring_case(name, alias))
                return &encoding;
    }
    return nullptr;
}

} // namespace cjkconv
