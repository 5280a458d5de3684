/*
 * Resolves an encoding name given by the user to the entry that says how to read and write it, or
 * to the reason for refusing it. Everything rests on constant tables, and a lookup hands out
 * pointers and views into them, so its results stay valid for the whole run. Accepted names are
 * tried before refused ones, and a name found in neither gives an empty result.
 */
#include "encodings.h"

#include <algorithm>

namespace cjkconv {

namespace {

// The spellings that glibc's `iconv -l` lists for these encodings, in
// lower case, and HZ's usual names.
constexpr std::string_view kGb2312Aliases[] = {"euc-cn", "euccn", "cn-gb", "csgb2312"};
constexpr std::string_view kHzAliases[] = {"hz-gb-2312"};
constexpr std::string_view kBig5Aliases[] = {"big-5", "big-five", "bigfive", "cn-big5", "cp950"};
constexpr std::string_view kUhcAliases[] = {"cp949", "mscp949"};
constexpr std::string_view kEucKrAliases[] = {"euckr", "cseuckr"};
constexpr std::string_view kUtf8Aliases[] = {"utf8"};

// The library's numbers name the tables: 16 GB 2312, 4 Big5, 6 Unified
// Hangul Code.  EUC-KR is read as UHC, its superset.
constexpr EncodingName kEncodings[] = {
    {"gb2312", kGb2312Aliases, 16, false, TildeReading::ordinary, Writing::plain,
     "GB 2312 as EUC-CN; '~' is an ordinary character"},
    {"hz", kHzAliases, 16, false, TildeReading::hz_escape, Writing::hz,
     "GB 2312 in HZ form: ~{ ... ~} around the Chinese, ~~ for '~'"},
    {"big5", kBig5Aliases, 4, false, TildeReading::ordinary, Writing::plain,
     "Big5 as code page 950, with the ETEN extensions"},
    {"uhc", kUhcAliases, 6, false, TildeReading::ordinary, Writing::plain,
     "Unified Hangul Code (code page 949)"},
    {"euc-kr", kEucKrAliases, 6, false, TildeReading::ordinary, Writing::ks_x_1001_only,
     "KS X 1001 as EUC-KR; read as Unified Hangul Code, written without its extension codes"},
    {"utf-8", kUtf8Aliases, 0, true, TildeReading::ordinary, Writing::plain, "UTF-8"},
};

// A name that is recognised only to explain why it cannot be used; it has no entry in kEncodings.
struct RefusedName {
    std::string_view name;
    std::string_view refusal;
};

// The refusals start in lower case with "it", as clauses for a caller's message about the name.
constexpr std::string_view kBeyondGb2312 =
    "it has characters beyond GB 2312 that cjkconv's tables do not hold (gb2312 and hz are "
    "GB 2312)";
constexpr std::string_view kBeyondBig5 =
    "it has characters beyond code page 950 that cjkconv's tables do not hold (big5 is code "
    "page 950)";

// These sets are larger than the tables behind gb2312 and big5, so accepting them as aliases would
// make their further characters fail in the middle of a text.
constexpr RefusedName kRefused[] = {
    {"gbk", kBeyondGb2312},        {"cp936", kBeyondGb2312},     {"ms936", kBeyondGb2312},
    {"windows-936", kBeyondGb2312}, {"gb18030", kBeyondGb2312},  {"gb13000", kBeyondGb2312},
    {"big5-hkscs", kBeyondBig5},    {"big5hkscs", kBeyondBig5},
};

// Works on ASCII alone, whatever the locale; bytes from 0x80 up pass unchanged.
char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Both sides are folded, and different lengths never match. Only case is ignored, not punctuation:
// "UTF-8" and "utf8" are found, "utf_8" is not.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, {}, lower_ascii, lower_ascii);
}

} // namespace

std::span<const EncodingName> known_encodings() { return kEncodings; }

// "CP949" matches an alias and returns the uhc entry; "GBK" returns null with a refusal; "latin1"
// returns null with no refusal. The first match wins, so a spelling should stand in one entry
// only. encoding_named also looks up the detector's names here and asserts that each is found.
EncodingLookup find_encoding(std::string_view name) {
    for (const EncodingName& encoding : kEncodings) {
        if (equal_ignoring_case(name, encoding.name))
            return {&encoding, {}};
        for (std::string_view alias : encoding.aliases)
            if (equal_ignoring_case(name, alias))
                return {&encoding, {}};
    }
    for (const RefusedName& refused : kRefused)
        if (equal_ignoring_case(name, refused.name))
            return {nullptr, refused.refusal};
    return {};
}

} // namespace cjkconv
