// Which of the five encodings cjkconv knows a text is in: UTF-8 (ASCII
// included), GB 2312, HZ, Big5 or UHC; or that it looks like one of the
// encodings that are easily taken for them (EUC-JP, Johab, GBK, Cyrillic
// code pages...), which it never names as one of the five.
//
// The decision reads at most the first kDetectWindow bytes.  A caller that
// streams (standard input) may ask with what it has so far: the answer is
// then either final or "need more", and asking again with a longer prefix
// gives what asking with the whole text at once would give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace cjkconv {

enum class DetectedEncoding : std::uint8_t { utf8, gb2312, hz, big5, uhc };
inline constexpr int kDetectedEncodingCount = 5;

// The encoding's name as `cjkconv -l` lists it.
std::string_view detected_name(DetectedEncoding encoding);

// Encodings cjkconv does not convert but recognises, so as not to take
// their texts for its own.
enum class Foreign : std::uint8_t {
    none,
    euc_jp,
    shift_jis,
    iso_2022_jp,
    johab,
    iso_2022_kr,
    gbk,
    gb18030,
    windows_1251,
    koi8_r,
    iso_8859_7,
    windows_1252,
    windows_874,
    utf_16le,
    utf_16be,
};

// "euc-jp", "windows-1251"...; "" for none.
std::string_view foreign_name(Foreign encoding);

inline constexpr std::size_t kDetectWindow = 64 * 1024;

struct Detection {
    enum class Verdict : std::uint8_t {
        decided,   // the text is in `encoding`
        unknown,   // undecided among `candidates`; none of the five when empty,
                   // then perhaps `looks_like` another
        need_more, // ask again with at least `bytes_wanted` bytes, or at the end
    };
    Verdict verdict = Verdict::unknown;
    DetectedEncoding encoding = DetectedEncoding::utf8;
    std::uint8_t candidates = 0; // bit (1 << encoding) per plausible encoding
    Foreign looks_like = Foreign::none;
    std::size_t bytes_wanted = 0;

    bool is_candidate(DetectedEncoding e) const {
        return (candidates >> static_cast<int>(e)) & 1u;
    }
};

// Judges `prefix`, the first bytes of a text; `at_end` says it is the whole
// text.  Never answers need_more when `at_end` or when `prefix` holds
// kDetectWindow bytes or more.
Detection detect_encoding(std::span<const unsigned char> prefix, bool at_end);

// "big5", "unknown (big5 or uhc)", "unknown (gb2312, big5 or uhc)",
// "unknown (looks like euc-jp)", "unknown".
std::string describe(const Detection& detection);

} // namespace cjkconv
