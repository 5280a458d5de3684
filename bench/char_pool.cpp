/*
 * Builds the ranked characters and the punctuation for one codec by putting candidates to iconv
 * and ICU and keeping those on which both give the same answer. build_char_pool walks a block of
 * two-byte codes and passes each to Referees, which decodes it, requires one code point and
 * encodes it back. Punctuation starts from code points instead, is encoded first, and then takes
 * the same path. The block is shuffled once it is complete, since position in the vector serves as
 * frequency rank.
 */
#include "char_pool.h"

#include <cstdio>
#include <optional>
#include <stdexcept>

#include "converter.h"
#include "random.h"

namespace bench {
namespace {

// Listed in the order of enum Punctuation, which indexes the finished pool: entry 2, U+3002, is
// full_stop. Reorder both together.
constexpr std::uint32_t kPunctuationCodePoints[kPunctuationCount] = {
    0xFF0C, 0x3001, 0x3002, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF01, 0x201C, 0x201D, 0x300C, 0x300D};

struct CodeRange {
    std::uint8_t lead_first, lead_last; // inclusive
    std::uint8_t last_lead_trail_last;  // the last row ends early
};

// GB 2312 B0A1-D7F9, Big5 A440-C67E, KS X 1001 hangul B0A1-C8FE.
CodeRange common_range(Codec codec) {
    switch (codec) {
    // The last lead, C6, stops at trail 7E, so its upper half A1-FE is left out.
    case Codec::big5:
        return {0xA4, 0xC6, 0x7E};
    case Codec::uhc:
        return {0xB0, 0xC8, 0xFE};
    default:
        return {0xB0, 0xD7, 0xF9};
    }
}

// The caller scans trails from 40 for every codec, and this drops the gaps. A trail of 41 passes
// for Big5 but not for the others, whose blocks use A1-FE.
bool is_trail(Codec codec, std::uint8_t trail) {
    if (codec == Codec::big5)
        return (trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE);
    return trail >= 0xA1 && trail <= 0xFE;
}

// Accepts exactly one two-byte or three-byte sequence. E4 B8 80 gives 4 << 12 | 38 << 6 | 0 =
// U+4E00; ASCII, four-byte sequences and longer strings give nullopt.
std::optional<std::uint32_t> single_code_point(std::string_view utf8) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(utf8[i] & 0xFF); };
    if (utf8.size() == 2 && (byte(0) & 0xE0) == 0xC0)
        return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    if (utf8.size() == 3 && (byte(0) & 0xF0) == 0xE0)
        return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    return std::nullopt;
}

// Both peers in both directions, for one character at a time.
class Referees {
public:
    // The codec must be one that both peers handle, because same_output calls every converter
    // without a null test.
    explicit Referees(Codec codec) {
        for (Engine engine : {Engine::iconv, Engine::icu}) {
            decoders_.push_back(make_converter(engine, codec, Direction::decode, kChunk));
            encoders_.push_back(make_converter(engine, codec, Direction::encode, kChunk));
        }
    }

    // The character whose code is `legacy`, when every peer reads it as one
    // code point and writes that back as `legacy`.
    std::optional<Glyph> agreed(const std::string& legacy) {
        std::optional<std::string> utf8 = same_output(decoders_, legacy);
        if (!utf8)
            return std::nullopt;
        std::optional<std::uint32_t> code_point = single_code_point(*utf8);
        // An encoder that fails leaves an empty optional, which compares unequal to `legacy` and
        // so rejects the character too.
        if (!code_point || same_output(encoders_, *utf8) != legacy)
            return std::nullopt;
        auto code = static_cast<std::uint16_t>((legacy[0] & 0xFF) << 8 | (legacy[1] & 0xFF));
        return Glyph{*code_point, code};
    }

    std::optional<Glyph> agreed(std::uint32_t code_point) {
        std::string utf8;
        append_utf8(utf8, code_point);
        std::optional<std::string> legacy = same_output(encoders_, utf8);
        // The overload below reads bytes 0 and 1, so a reply of another length has to stop here.
        if (!legacy || legacy->size() != 2)
            return std::nullopt;
        return agreed(*legacy);
    }

private:
    static constexpr std::size_t kChunk = 64;

    static std::optional<std::string> same_output(
        const std::vector<std::unique_ptr<Converter>>& converters, const std::string& in) {
        std::optional<std::string> first;
        for (const auto& converter : converters) {
            std::string out(output_room(in.size()), '\0');
            std::optional<std::size_t> written = converter->convert(in, out);
            // A peer that stops counts as disagreement, just like one that writes other bytes.
            if (!written)
                return std::nullopt;
            out.resize(*written);
            if (first && *first != out)
                return std::nullopt;
            first = std::move(out);
        }
        return first;
    }

    std::vector<std::unique_ptr<Converter>> decoders_;
    std::vector<std::unique_ptr<Converter>> encoders_;
};

} // namespace

// Takes code points up to U+FFFF, as there is no four-byte form. U+FF0C becomes EF BC 8C.
void append_utf8(std::string& out, std::uint32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | code_point >> 6);
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | code_point >> 12);
        out += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

CharPool build_char_pool(Codec codec, std::uint64_t seed) {
    // HZ has no iconv converter, and its characters are those of GB 2312.
    if (codec == Codec::hz)
        codec = Codec::gb2312;
    Referees referees(codec);
    CharPool pool;
    const CodeRange range = common_range(codec);
    for (unsigned lead = range.lead_first; lead <= range.lead_last; ++lead) {
        // For GB 2312 the row of lead D7 ends at F9, while the rows before it run to FE.
        const unsigned trail_last = lead == range.lead_last ? range.last_lead_trail_last : 0xFE;
        for (unsigned trail = 0x40; trail <= trail_last; ++trail) {
            if (!is_trail(codec, static_cast<std::uint8_t>(trail)))
                continue;
            const std::string legacy{static_cast<char>(lead), static_cast<char>(trail)};
            if (std::optional<Glyph> glyph = referees.agreed(legacy))
                pool.common.push_back(*glyph);
        }
    }
    Rng rng(seed);
    rng.shuffle(pool.common);
    for (std::uint32_t code_point : kPunctuationCodePoints) {
        std::optional<Glyph> glyph = referees.agreed(code_point);
        // A block character may be skipped, but a missing mark would shift the ones after it away
        // from their enum values, so this throws.
        if (!glyph) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code_point));
            throw std::runtime_error(std::string("glibc iconv and ICU do not agree on ") + hex +
                                     " in " + std::string(codec_info(codec).name));
        }
        pool.punctuation.push_back(*glyph);
    }
    return pool;
}

} // namespace bench
