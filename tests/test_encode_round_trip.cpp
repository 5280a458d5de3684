// The encoder against the tables: every code point of the Basic
// Multilingual Plane encodes to what the reverse index holds, and codes
// decoded through the forward table encode back, with exactly the Big5
// codes that two code points share and the one one-way entry as exceptions.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "from_utf8.h"
#include "table_sets.h"
#include "tables.h"
#include "utf8_build.h"

namespace {

constexpr char kSubstitute = '\x1A';

const TableSet* const kAll[] = {&kGbk, &kBig5, &kUhc};

// What the encoder writes for each code point of the Basic Multilingual
// Plane, all of them encoded in one call, so that they go through the
// kernel's vector steps: a code's lead byte is at least 0x81, every other
// code point writes one byte below it (a 7-bit byte or the substitute), so
// the output cuts back into characters unambiguously.
std::vector<std::string> encode_every_code_point(const TableSet& t) {
    std::string source;
    for (std::uint32_t u = 0; u <= 0xFFFF; ++u)
        source += utf8(u);
    std::string dst(2 * 0x10000, '\0');
    auto src_len = static_cast<std::int32_t>(source.size());
    auto dst_len = static_cast<std::int32_t>(dst.size());
    std::vector<std::string> codes;
    if (cjk::utf8_to_dbcs(*t.encoding, source.data(), &src_len, dst.data(), &dst_len,
                          kSubstitute) != 0 ||
        src_len != static_cast<std::int32_t>(source.size())) {
        ADD_FAILURE() << t.name << ": the code points were not consumed whole";
        return codes;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(dst_len);) {
        const std::size_t n = static_cast<unsigned char>(dst[i]) >= 0x81 ? 2 : 1;
        codes.push_back(dst.substr(i, n));
        i += n;
    }
    EXPECT_EQ(codes.size(), 0x10000u) << t.name;
    codes.resize(0x10000);
    return codes;
}

std::uint16_t as_code(const std::string& two) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(two[0]) << 8 |
                                      static_cast<unsigned char>(two[1]));
}

TEST(EncodeRoundTrip, EveryCodePointEncodesAsTheReverseIndexSays) {
    for (const TableSet* t : kAll) {
        const std::vector<std::string> encoded = encode_every_code_point(*t);
        for (std::uint32_t u = 0; u <= 0xFFFF; ++u) {
            const std::string& got = encoded[u];
            const std::uint16_t code = cjk::reverse_lookup(t->reverse, u);
            const std::string expected =
                u < 0x80    ? std::string(1, static_cast<char>(u))
                : code == 0 ? std::string(1, kSubstitute)
                            : std::string{static_cast<char>(code >> 8), static_cast<char>(code)};
            ASSERT_EQ(got, expected) << t->name << " U+" << std::hex << u;
        }
    }
}

TEST(EncodeRoundTrip, EncodedCodesDecodeBack) {
    // Code point -> what decoding its code gives instead.
    const std::map<std::uint32_t, std::uint32_t> big5_one_way = {{0x5344, 0x3039}};
    for (const TableSet* t : kAll) {
        const std::vector<std::string> encoded_as = encode_every_code_point(*t);
        std::map<std::uint32_t, std::uint32_t> one_way;
        int encoded = 0;
        for (std::uint32_t u = 0x80; u <= 0xFFFF; ++u) {
            const std::string& got = encoded_as[u];
            if (got.size() != 2)
                continue;
            ++encoded;
            const std::uint16_t code = as_code(got);
            const std::uint32_t back = cjk::forward_lookup(t->forward, code >> 8, code & 0xFF);
            if (back != u)
                one_way[u] = back;
        }
        EXPECT_EQ(one_way, t == &kBig5 ? big5_one_way : decltype(one_way){}) << t->name;
        EXPECT_EQ(encoded, t == &kGbk ? 7445 : t == &kBig5 ? 13804 : 17046) << t->name;
    }
}

TEST(EncodeRoundTrip, DecodedCodesEncodeBack) {
    // The Big5 codes that share their code point with the code the encoder
    // writes for it.
    const std::set<std::uint16_t> big5_decode_only = {0xA1AF, 0xA1B2, 0xA2A4, 0xA2A5,
                                                      0xA2A6, 0xA2A7, 0xC969};
    for (const TableSet* t : kAll) {
        const std::vector<std::string> encoded_as = encode_every_code_point(*t);
        std::set<std::uint16_t> decode_only;
        for (int lead = cjk::kLeadFirst; lead <= cjk::kLeadLast; ++lead)
            for (int trail = cjk::kTrailFirst; trail <= cjk::kTrailLast; ++trail) {
                const std::uint16_t u = cjk::forward_lookup(t->forward, lead, trail);
                if (u == 0)
                    continue;
                const auto code = static_cast<std::uint16_t>(lead << 8 | trail);
                const std::string& got = encoded_as[u];
                ASSERT_EQ(got.size(), 2u) << t->name << " U+" << std::hex << u;
                if (as_code(got) != code)
                    decode_only.insert(code);
            }
        EXPECT_EQ(decode_only, t == &kBig5 ? big5_decode_only : std::set<std::uint16_t>{})
            << t->name;
    }
}

} // namespace
