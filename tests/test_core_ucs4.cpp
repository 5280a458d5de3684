// UCS-4 on the core's tables, against the UTF-8 paths (which run through
// the kernel under test): every cell of every forward table decoded into
// both forms, and every code point encoded from both, in both modes, must
// give the same characters, the same substitutes and the same stops; the
// test vectors the same at every split.  Then what only UCS-4 has: a unit
// cut by the end, values beyond UTF-16, and rooms that are not whole units.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "convert.h"
#include "core_stream.h"
#include "kernel_calls.h"
#include "table_sets.h"
#include "ucs4_text.h"
#include "utf8_build.h"
#include "vectors.h"

namespace {

using cjk::Stop;
using cjk::UnicodeForm;

// Every cell as plain text, or (with a trail byte from 0x80, the only
// ones reachable there) inside a GB section as 7-bit bytes, a lead that
// would be a '~' or a line end as its raw byte, which reads the same.
std::string every_cell_text(bool section) {
    std::string text;
    for (int lead = cjk::kLeadFirst; lead <= cjk::kLeadLast; ++lead)
        for (int trail = cjk::kTrailFirst; trail <= cjk::kTrailLast; ++trail) {
            if (!section) {
                text += static_cast<char>(lead);
                text += static_cast<char>(trail);
                continue;
            }
            if (trail < 0x80)
                continue;
            const int lead7 = lead & 0x7F;
            const bool stops = lead7 == '~' || lead7 == '\n' || lead7 == '\r';
            text += static_cast<char>(stops ? lead : lead7);
            text += static_cast<char>(trail & 0x7F);
        }
    return text;
}

struct Decoded {
    std::vector<std::uint32_t> characters;
    core_stream::Outcome outcome;
};

Decoded decode_as(UnicodeForm form, const cjk::Decoder& base, cjk::ErrorMode errors,
                  const std::string& text, bool in_section, std::size_t split, std::size_t room) {
    cjk::Decoder decoder = base;
    decoder.target = form;
    const core_stream::Decoding decoding{decoder, errors, kernels::kernel_under_test(),
                                         cjk::DecodeState{in_section}};
    const std::string substitute = form == UnicodeForm::utf8 ? std::string("?") : ucs4_of({'?'});
    Decoded d;
    d.outcome = core_stream::stream(text, split, room, decoding,
                                    errors.on_error == cjk::OnError::stop ? &substitute : nullptr);
    d.characters = form == UnicodeForm::utf8 ? code_points_of_utf8(d.outcome.output)
                                             : units_of(d.outcome.output);
    return d;
}

void expect_same_decoding(const cjk::Decoder& decoder, const std::string& text, bool in_section,
                          std::size_t split, std::size_t room, const std::string& what) {
    for (const cjk::ErrorMode errors : {cjk::substituting('?'), cjk::kStopAtErrors}) {
        const Decoded utf8 = decode_as(UnicodeForm::utf8, decoder, errors, text, in_section, split,
                                       room);
        const Decoded ucs4 = decode_as(UnicodeForm::ucs4, decoder, errors, text, in_section, split,
                                       4 * room);
        const std::string where =
            what + (errors.on_error == cjk::OnError::stop ? ", stopping" : ", substituting");
        ASSERT_TRUE(utf8.outcome.fault.empty()) << where << ": " << utf8.outcome.fault;
        ASSERT_TRUE(ucs4.outcome.fault.empty()) << where << ": " << ucs4.outcome.fault;
        ASSERT_EQ(ucs4.characters, utf8.characters) << where;
        ASSERT_EQ(ucs4.outcome.stop, utf8.outcome.stop) << where;
        ASSERT_EQ(ucs4.outcome.offset, utf8.outcome.offset) << where;
        ASSERT_EQ(ucs4.outcome.substitutions, utf8.outcome.substitutions) << where;
    }
}

class EveryCellInUcs4 : public testing::TestWithParam<TableSet> {};

TEST_P(EveryCellInUcs4, DecodesAsUtf8Does) {
    const TableSet& set = GetParam();
    const std::string plain = every_cell_text(false);
    for (const bool hz : {false, true}) {
        expect_same_decoding({cjk::decoder_tables(*set.encoding), hz}, plain, false, plain.size(), 1 << 20,
                             std::string("plain text") + (hz ? ", HZ" : ""));
        expect_same_decoding({cjk::decoder_tables(*set.encoding), hz}, plain, false, plain.size(), 4099,
                             std::string("plain text in calls") + (hz ? ", HZ" : ""));
    }
    const std::string section = every_cell_text(true);
    for (const bool hz : {false, true})
        expect_same_decoding({cjk::decoder_tables(*set.encoding), hz}, section, true, section.size(), 1 << 20,
                             std::string("GB section") + (hz ? ", HZ" : ""));
}

INSTANTIATE_TEST_SUITE_P(Tables, EveryCellInUcs4, testing::Values(kGbk, kBig5, kUhc),
                         [](const testing::TestParamInfo<TableSet>& info) {
                             return std::string(info.param.name);
                         });

TEST(Ucs4, DecodesEveryVectorAsUtf8DoesAtEverySplit) {
    for (const TestVector& v : kTestVectors) {
        const cjk::Encoding& e = *cjk::claimed_encoding(v.conversion);
        const std::string text(v.legacy);
        for (std::size_t split = 0; split <= text.size(); ++split)
            for (std::size_t room : {3, 4, 7, 64})
                expect_same_decoding({cjk::decoder_tables(e), e.hz_escapes}, text, false, split, room,
                                     std::string(v.name) + " split " + std::to_string(split) +
                                         " room " + std::to_string(room));
    }
    const std::string hz = "A\xB0\xA1~{0!0\"~}B~~D\r\n~{0!\n0!~\nZ~{~\n0!~x~\xB0\x80\xFF\xB0";
    for (std::size_t split = 0; split <= hz.size(); ++split)
        for (std::size_t room : {3, 4, 7, 64})
            expect_same_decoding({cjk::decoder_tables(cjk::kGbk), true}, hz, false, split, room,
                                 "HZ, split " + std::to_string(split) + " room " +
                                     std::to_string(room));
}

std::vector<std::uint32_t> every_code_point() {
    std::vector<std::uint32_t> all;
    for (std::uint32_t cp = 0; cp <= 0xFFFF; ++cp)
        all.push_back(cp);
    for (std::uint32_t cp = 0x10000; cp <= 0x10FFFF; cp += 0x1111)
        all.push_back(cp);
    return all;
}

core_stream::Outcome encode_as(UnicodeForm form, const cjk::Encoding& tables,
                               cjk::LegacyForm target, cjk::ErrorMode errors,
                               const std::string& text, std::size_t split, std::size_t room) {
    const core_stream::Encoding encoding{{&tables, form, target}, errors,
                                         kernels::kernel_under_test()};
    const std::string substitute = "?";
    return core_stream::stream(text, split, room, encoding,
                               errors.on_error == cjk::OnError::stop ? &substitute : nullptr);
}

class EveryCodePointInUcs4 : public testing::TestWithParam<TableSet> {};

TEST_P(EveryCodePointInUcs4, EncodesAsUtf8Does) {
    const TableSet& set = GetParam();
    std::vector<std::uint32_t> code_points = every_code_point();
    std::vector<std::uint32_t> shuffled = code_points;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(4));
    for (const auto& order : {code_points, shuffled}) {
        std::string utf8;
        for (std::uint32_t cp : order)
            utf8 += ::utf8(cp);
        const std::string ucs4 = ucs4_of(order);
        for (const cjk::LegacyForm target : {cjk::LegacyForm::plain, cjk::LegacyForm::hz}) {
            if (target == cjk::LegacyForm::hz && set.encoding != &cjk::kGbk)
                continue;
            for (const cjk::ErrorMode errors : {cjk::substituting('?'), cjk::kStopAtErrors,
                                                cjk::substituting_counted('?')})
                for (std::size_t room : {std::size_t{1} << 20, std::size_t{4099}}) {
                    const core_stream::Outcome from_utf8 =
                        encode_as(UnicodeForm::utf8, *set.encoding, target, errors, utf8,
                                  utf8.size(), room);
                    const core_stream::Outcome from_ucs4 =
                        encode_as(UnicodeForm::ucs4, *set.encoding, target, errors, ucs4,
                                  ucs4.size(), room);
                    ASSERT_TRUE(from_utf8.fault.empty() && from_ucs4.fault.empty())
                        << from_utf8.fault << from_ucs4.fault;
                    ASSERT_EQ(from_ucs4.output, from_utf8.output) << "room " << room;
                    ASSERT_EQ(from_ucs4.stop, from_utf8.stop);
                    ASSERT_EQ(from_ucs4.substitutions, from_utf8.substitutions);
                }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Encodings, EveryCodePointInUcs4, testing::Values(kGbk, kBig5, kUhc),
                         [](const testing::TestParamInfo<TableSet>& info) {
                             return std::string(info.param.name);
                         });

TEST(Ucs4, EncodesEveryVectorAsUtf8DoesAtEverySplit) {
    for (const TestVector& v : kTestVectors) {
        const std::vector<std::uint32_t> units = code_points_of_utf8(std::string(v.utf8));
        const std::string ucs4 = ucs4_of(units);
        const std::string utf8(v.utf8);
        const cjk::Encoding& e = *cjk::claimed_encoding(v.conversion);
        const core_stream::Outcome whole =
            encode_as(UnicodeForm::utf8, e, cjk::LegacyForm::plain, cjk::kStopAtErrors, utf8,
                      utf8.size(), 4096);
        for (std::size_t split = 0; split <= ucs4.size(); ++split)
            for (std::size_t room : {2, 3, 5, 64}) {
                const core_stream::Outcome o = encode_as(UnicodeForm::ucs4, e,
                                                         cjk::LegacyForm::plain,
                                                         cjk::kStopAtErrors, ucs4, split, room);
                ASSERT_TRUE(o.fault.empty()) << o.fault;
                ASSERT_EQ(o.output, whole.output) << v.name << " split " << split << " room " << room;
                ASSERT_EQ(o.stop, whole.stop);
            }
    }
}

// UCS-4's substitute is a code point of its own, U+FFFD say, wherever the
// decoder substitutes: a stray byte, a pair without a code, the byte after
// a '~' in HZ.
TEST(Ucs4, SubstitutesAWholeCodePoint) {
    const std::string text = "a\x80\xA2\xA1~\xB0~{\x30\x7F";
    uchar out[64];
    cjk::DecodeState state;
    const cjk::Progress p = cjk::decode({cjk::decoder_tables(cjk::kGbk), true, UnicodeForm::ucs4},
                                        core_stream::bytes(text), out, state,
                                        cjk::substituting(0xFFFD));
    EXPECT_EQ(p.stop, Stop::source_used_up);
    EXPECT_EQ(units_of(std::string(reinterpret_cast<const char*>(out), p.written)),
              (std::vector<std::uint32_t>{'a', 0xFFFD, 0xFFFD, '~', 0xFFFD, 0xFFFD}));
}

// What only UCS-4 has.
TEST(Ucs4, CutUnitsValuesBeyondTheTablesAndRoomsOfPartUnits) {
    const cjk::Encoder from_ucs4{&cjk::kBig5, UnicodeForm::ucs4};
    const std::string text = ucs4_of({'A', 0x4E00, 0x1F600, 0x80000000u, 0xFFFFFFFFu, 0x110000, 'B'});
    // Stopping: each value without a code, at its unit, four bytes long.
    const core_stream::Outcome stops = encode_as(UnicodeForm::ucs4, cjk::kBig5,
                                                 cjk::LegacyForm::plain, cjk::kStopAtErrors,
                                                 text, text.size(), 64);
    EXPECT_EQ(stops.output, "A\xA4\x40????B");
    EXPECT_EQ(stops.substitutions, 4u);
    const core_stream::Outcome first = core_stream::stream(
        text, text.size(), 64, core_stream::Encoding{from_ucs4, cjk::kStopAtErrors, cjk::Kernel::scalar});
    EXPECT_EQ(first.stop, Stop::no_code);
    EXPECT_EQ(first.offset, 8u);
    EXPECT_EQ(first.length, 4);
    EXPECT_EQ(static_cast<std::uint32_t>(first.code_point), 0x1F600u);
    // A unit cut by the end: incomplete, with the bytes that are there.
    for (std::size_t cut = 1; cut < 4; ++cut) {
        const std::string short_text = ucs4_of({'A'}) + ucs4_of({0x4E00}).substr(0, cut);
        const core_stream::Outcome o = core_stream::stream(
            short_text, short_text.size(), 64,
            core_stream::Encoding{from_ucs4, cjk::kStopAtErrors, cjk::Kernel::scalar});
        EXPECT_EQ(o.stop, Stop::incomplete);
        EXPECT_EQ(o.offset, 4u);
        EXPECT_EQ(o.length, static_cast<int>(cut));
        EXPECT_EQ(o.output, "A");
    }
    // Decoding into less than a unit of room: nothing written, the
    // destination full; "~x" needs two units.
    const cjk::Decoder to_ucs4{cjk::decoder_tables(cjk::kGbk), true, UnicodeForm::ucs4};
    uchar out[8];
    for (std::size_t room = 0; room < 4; ++room) {
        cjk::DecodeState state;
        const cjk::Progress p = cjk::decode(to_ucs4, core_stream::bytes("A"), std::span<uchar>(out, room),
                                            state, cjk::kStopAtErrors);
        EXPECT_EQ(p.stop, Stop::destination_full);
        EXPECT_EQ(p.written, 0u);
        EXPECT_EQ(p.consumed, 0u);
    }
    cjk::DecodeState state;
    const cjk::Progress tilde = cjk::decode(to_ucs4, core_stream::bytes("~xA"), std::span<uchar>(out, 7),
                                            state, cjk::kStopAtErrors);
    EXPECT_EQ(tilde.stop, Stop::destination_full);
    EXPECT_EQ(tilde.consumed, 0u);
    const cjk::Progress both = cjk::decode(to_ucs4, core_stream::bytes("~xA"), std::span<uchar>(out, 8),
                                           state, cjk::kStopAtErrors);
    EXPECT_EQ(both.consumed, 2u);
    EXPECT_EQ(units_of(std::string(reinterpret_cast<const char*>(out), 8)),
              (std::vector<std::uint32_t>{'~', 'x'}));
}

} // namespace
