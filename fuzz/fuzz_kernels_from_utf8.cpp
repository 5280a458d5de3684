// libFuzzer target: the encoder's kernels against the scalar core on texts
// built to reach their vector steps.  Random bytes rarely form long runs
// of well-formed CJK, so here the input drives a generator instead:
//
//   byte 0      conversion number: 4, 6, 16, 17 or 20, by its value mod 5
//   byte 1      the substitute byte
//   byte 2      room for each call (mod 64; 0 means all the text needs)
//   the rest    pieces of text: kind, then detail (and for some a third byte)
//
// Pieces: runs of hanzi or hangul from anywhere in their blocks, 7-bit
// runs, any code point of any slot of the reverse index (null slots
// included), and malformed or unusual forms
// (stray continuation bytes, cut forms, overlong forms, surrogates, four- to
// six-byte forms, bytes that begin nothing).  Every kernel the machine has
// must do, call by call, what the scalar core does (kernel_diff.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <sanitizer/common_interface_defs.h>

#include "kernel_diff.h"

namespace {

using namespace std::string_view_literals;

constexpr std::uint32_t kNumbers[] = {4, 6, 16, 17, 20};

constexpr std::string_view kOddForms[] = {
    "\x80"sv, "\xBF"sv, "\xFE"sv, "\xFF"sv, "\xC3"sv, "\xE4\xB8"sv, "\xE4\x41\x41"sv,
    "\xC3\x41"sv, "\xC0\x80"sv, "\xC1\x81"sv, "\xE0\x80\x80"sv, "\xE0\x81\x81"sv,
    "\xE0\x9F\xBF"sv, "\xED\xA0\x80"sv, "\xED\xBF\xBF"sv, "\xEF\xBF\xBF"sv,
    "\xF0\x9F\x98\x80"sv, "\xF8\x88\x80\x80\x80"sv, "\xFC\x84\x80\x80\x80\x80"sv,
};

void put_utf8(std::string& text, std::uint32_t cp) {
    if (cp < 0x80) {
        text += static_cast<char>(cp);
    } else if (cp < 0x800) {
        text += static_cast<char>(0xC0 | cp >> 6);
        text += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | cp >> 12);
        text += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Pieces of two bytes (kind, detail); a run of CJK and a code point of any
// slot take a third byte, so that the whole repertoire can be drawn: every
// hanzi of the unified block, every hangul syllable, every slot and entry
// of the reverse indexes.
std::string generate(const std::uint8_t* data, std::size_t size) {
    std::string text;
    std::size_t i = 0;
    auto next = [&]() -> unsigned { return i < size ? data[i++] : 0; };
    while (i < size) {
        const unsigned kind = next() % 6;
        const unsigned detail = next();
        switch (kind) {
        case 0:   // hanzi from anywhere in the unified block U+4E00-U+9FFF
        case 1: { // hangul syllables U+AC00-U+D7A3
            const unsigned first = detail << 8 | next();
            const std::uint32_t base = kind == 0 ? 0x4E00 : 0xAC00;
            const std::uint32_t count = kind == 0 ? 0x5200 : 11172;
            for (unsigned n = 0; n <= detail % 24; ++n)
                put_utf8(text, base + (first + n * (1 + detail % 3)) % count);
            break;
        }
        case 2: // 7-bit bytes
            for (unsigned n = 0; n <= detail % 40; ++n)
                text += static_cast<char>(0x20 + (detail + n) % 0x5F);
            break;
        case 3: { // one code point of the slot `detail`, any entry of it
            const unsigned low = next();
            put_utf8(text, detail << 8 | (detail == 0 ? 0x80 | low : low));
            break;
        }
        case 4:
            text += kOddForms[detail % std::size(kOddForms)];
            break;
        default: // a raw byte
            text += static_cast<char>(detail);
            break;
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const std::uint32_t conversion = kNumbers[data[0] % std::size(kNumbers)];
    const char substitute = static_cast<char>(data[1]);
    const std::string text = generate(data + 3, size - 3);
    const auto whole = static_cast<std::int32_t>(text.size() * 2 + 8);
    const std::int32_t room = data[2] % 64 == 0 ? whole : data[2] % 64;
    struct Step {
        std::int32_t source_bytes, room;
    };
    const std::vector<Step> no_steps;
    const std::string diff = fuzz::kernels_against_scalar(kernels::Direction::FromUtf8, conversion,
                                                          text, 0, substitute, no_steps, room);
    if (!diff.empty()) {
        std::fprintf(stderr, "contract broken: %s\n", diff.c_str());
        __sanitizer_report_error_summary(diff.c_str());
        std::abort();
    }
    return 0;
}
