// The fast paths of both directions against the byte-at-a-time steps they
// stand in for.  The reference is the scalar kernel, the core with no fast
// path at all; every other kernel the machine has must give exactly its
// output, counts and state, in one big call and in calls with small rooms,
// which stop the fast paths at every kind of place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kernels/ascii_run.h"
#include "cjkcodeshims.h"
#include "encodings.h"
#include "guarded_memory.h"
#include "kernel_calls.h"
#include "tables.h"
#include "to_utf8.h"
#include "vectors.h"

namespace {

using namespace std::string_view_literals;
using kernels::Direction;
using cjk::Kernel;

// ---------------------------------------------------------------------------
// copy_ascii_run: every variant against the byte loop, with the source
// ending at a guard page (so a read past `limit` faults) and canaries after
// what should be written (which the merging variant rewrites in place).

using CopyRun = std::size_t (*)(const uchar*, uchar*, std::size_t, bool);

struct Variant {
    const char* name;
    CopyRun copy;
};

const std::vector<Variant>& variants() {
    static const std::vector<Variant> all{
        {"words", cjk::copy_ascii_run_words},
#if defined(__SSE2__)
        {"sse2", cjk::copy_ascii_run_sse2},
        {"sse2 merging", cjk::copy_ascii_run_sse2_merging},
#endif
#if defined(CJK_ASCII_RUN_NEON)
        {"neon", cjk::copy_ascii_run_neon},
#endif
        {"chosen", cjk::copy_ascii_run},
    };
    return all;
}

TEST(CopyAsciiRun, StopsWhereTheByteLoopStops) {
    static GuardedMemory memory;
    // Stoppers: bytes with the high bit set of every kind, and '~', which
    // stops a run only when asked to.
    const std::string_view stoppers = "\x80\xFF\xC3\x81~"sv;
    for (const Variant& variant : variants()) {
        SCOPED_TRACE(variant.name);
        for (bool stop_at_tilde : {false, true})
            for (std::size_t run = 0; run <= 40; ++run)
                for (char stopper : stoppers)
                    for (std::size_t tail : {0u, 1u, 7u, 20u}) {
                        std::string text;
                        for (std::size_t i = 0; i < run; ++i)
                            text += static_cast<char>('!' + i % 90); // never '~'

                        text += stopper;
                        text.append(tail, 'x');
                        const auto* src = reinterpret_cast<const uchar*>(memory.place(text));
                        for (std::size_t limit : {run, run + 1, text.size(), run / 2}) {
                            // A destination of differing bytes: a variant that
                            // rewrites what lies past the run must put back each
                            // byte where it was.
                            std::string expected(text.size() + 8, '#');
                            for (std::size_t i = 0; i < expected.size(); ++i)
                                expected[i] = static_cast<char>(0xA0 + i % 61);
                            std::string got = expected;
                            const std::size_t want = cjk::copy_ascii_run_bytes(
                                src, reinterpret_cast<uchar*>(expected.data()), limit,
                                stop_at_tilde);
                            const std::size_t copied = variant.copy(
                                src, reinterpret_cast<uchar*>(got.data()), limit, stop_at_tilde);
                            ASSERT_EQ(copied, want) << "run " << run << " limit " << limit;
                            ASSERT_EQ(got, expected) << "run " << run << " limit " << limit;
                        }
                    }
    }
}

// Every 7-bit byte right before and right after a stop, at every offset
// in a word: a stop test that reaches across bytes (a borrow or a carry
// from one byte into the next) flags a neighbour of a true stop.
TEST(CopyAsciiRun, NeighboursOfAStopAreNoStops) {
    static GuardedMemory memory;
    for (const Variant& variant : variants()) {
        SCOPED_TRACE(variant.name);
        for (bool stop_at_tilde : {false, true})
            for (char stopper : {'~', '\x80'})
                for (int neighbour = 0; neighbour < 0x80; ++neighbour)
                    for (std::size_t offset = 0; offset < 16; ++offset) {
                        if (neighbour == '~' && stop_at_tilde)
                            continue;
                        std::string text(offset, 'a');
                        text += static_cast<char>(neighbour);
                        text += stopper;
                        text += static_cast<char>(neighbour);
                        text.append(16, 'b');
                        const auto* src = reinterpret_cast<const uchar*>(memory.place(text));
                        std::string expected(text.size(), '#');
                        std::string got(text.size(), '#');
                        const std::size_t want = cjk::copy_ascii_run_bytes(
                            src, reinterpret_cast<uchar*>(expected.data()), text.size(),
                            stop_at_tilde);
                        const std::size_t copied = variant.copy(
                            src, reinterpret_cast<uchar*>(got.data()), text.size(), stop_at_tilde);
                        ASSERT_EQ(copied, want) << "neighbour " << neighbour << " offset " << offset;
                        ASSERT_EQ(got, expected) << "neighbour " << neighbour << " offset " << offset;
                    }
    }
}

TEST(CopyAsciiRun, ByteLoopCountsTheRun) {
    const std::string text = std::string(20, 'a') + "~b\x80";
    std::string out(text.size(), '#');
    auto copy = [&](std::size_t limit, bool tilde) {
        return cjk::copy_ascii_run_bytes(reinterpret_cast<const uchar*>(text.data()),
                                         reinterpret_cast<uchar*>(out.data()), limit, tilde);
    };
    EXPECT_EQ(copy(text.size(), true), 20u);
    EXPECT_EQ(copy(text.size(), false), 22u);
    EXPECT_EQ(copy(5, false), 5u);
    EXPECT_EQ(copy(0, false), 0u);
}

// ---------------------------------------------------------------------------
// Streaming harness: a caller that keeps up to `window` source bytes in
// hand, lets each call write at most `room` bytes, and hands over one more
// byte whenever a call could not go on with what it had.

struct Result {
    std::string output;
    std::size_t consumed;
    int32_t state;
};

Result stream(Direction dir, Kernel kernel, uint32_t conversion, std::string_view text,
              int32_t state, std::size_t window, int32_t room) {
    Result r{{}, 0, state};
    std::string buffer(static_cast<std::size_t>(room), '\0');
    std::size_t end = std::min(window, text.size());
    while (r.consumed < text.size()) {
        auto src_len = static_cast<int32_t>(end - r.consumed);
        int32_t dst_len = room;
        if (kernels::call(dir, kernel, conversion, text.data() + r.consumed, &src_len,
                          buffer.data(), &dst_len, &r.state, '?') != 0) {
            if (end == text.size())
                break; // stalled: the comparison shows where
            ++end;
            continue;
        }
        r.output.append(buffer.data(), static_cast<std::size_t>(dst_len));
        r.consumed += static_cast<std::size_t>(src_len);
        end = std::max(end, std::min(r.consumed + window, text.size()));
    }
    return r;
}

void expect_same(const Result& got, const Result& want) {
    EXPECT_EQ(got.consumed, want.consumed);
    EXPECT_EQ(got.state, want.state);
    ASSERT_EQ(got.output.size(), want.output.size());
    const auto diff = std::mismatch(got.output.begin(), got.output.end(), want.output.begin());
    EXPECT_TRUE(diff.first == got.output.end())
        << "first difference at output byte " << (diff.first - got.output.begin());
}

// Small rooms stop the fast paths in front of every kind of character.
constexpr int32_t kRooms[] = {3, 4, 5, 7, 16, 33, 100};
constexpr std::size_t kWhole = static_cast<std::size_t>(-1);

std::string ascii_run(std::size_t length, std::size_t salt) {
    std::string run;
    for (std::size_t i = 0; i < length; ++i)
        run += "The quick brown fox, 12 jumps.\n"[(i + salt) % 31];
    return run;
}

// The scalar core alone, in one big call, is the reference; with
// `expected`, that is the output.  The core handed the source `steps_window`
// bytes at a time must agree with it, and so must every kernel, in one big
// call and with small rooms.
void expect_fast_paths_like_steps(Direction dir, uint32_t conversion, std::string_view text,
                                  int32_t state, std::size_t steps_window,
                                  std::string_view expected = {}) {
    const Result steps = stream(dir, Kernel::scalar, conversion, text, state, kWhole, 1 << 20);
    EXPECT_EQ(steps.consumed, text.size());
    if (!expected.empty()) {
        EXPECT_TRUE(steps.output == expected);
    }
    expect_same(stream(dir, Kernel::scalar, conversion, text, state, steps_window, 1 << 20), steps);
    std::vector<Kernel> all = kernels::fast_kernels();
    all.push_back(Kernel::scalar);
    for (Kernel kernel : all) {
        SCOPED_TRACE(testing::Message() << "kernel " << cjk::kernel_name(kernel));
        expect_same(stream(dir, kernel, conversion, text, state, kWhole, 1 << 20), steps);
        for (int32_t room : kRooms) {
            SCOPED_TRACE(testing::Message() << "room " << room);
            expect_same(stream(dir, kernel, conversion, text, state, kWhole, room), steps);
        }
    }
}

// A known text and its conversion, each copy behind a 7-bit run of another
// length from 0 to 40, so that runs start and end at every offset of a
// 16-byte block.
std::pair<std::string, std::string> between_runs(std::string_view text, std::string_view converted) {
    std::pair<std::string, std::string> both;
    for (std::size_t length = 0; length <= 40; ++length) {
        both.first += ascii_run(length, length) + std::string(text);
        both.second += ascii_run(length, length) + std::string(converted);
    }
    return both;
}

// ---------------------------------------------------------------------------
// Decoder.

struct DecodeSetup {
    uint32_t conversion;
    int32_t state; // 3 with number 4: a GB section without escapes
};

constexpr DecodeSetup kDecodeSetups[] = {{16, 0}, {16, 3}, {4, 0}, {4, 3}, {20, 0}};

TEST(DecoderFastPaths, KnownTextsBetweenRunsOfEveryLength) {
    for (const TestVector& v : kTestVectors) {
        SCOPED_TRACE(v.name);
        auto [text, expected] = between_runs(v.legacy, v.utf8);
        // A text ends on a character: a closing escape alone writes nothing,
        // so a caller feeding bytes one by one could never hand it over.
        text += '.';
        expected += '.';
        expect_fast_paths_like_steps(Direction::ToUtf8, v.conversion, text, 0, 1, expected);
    }
}

// The fast pair loops write code points with a writer of their own; over
// a table holding values of every UTF-8 length (and 0, and values below
// 0x80, which no real table holds), both loops must write what writeUtf8
// writes, or the substitute for 0.
TEST(DecoderFastPaths, PairsWriteWhatWriteUtf8Writes) {
    static cjk::ForwardTable table; // test data, filled once below
    constexpr uint16_t kValues[] = {0, 1, 0x41, 0x7F, 0x80, 0xA1, 0x7FF, 0x800, 0x3000, 0xFFFF};
    int cell = 0;
    for (auto& row : table)
        for (uint16_t& value : row) {
            value = cell % 3 == 0 ? kValues[cell / 3 % std::size(kValues)]
                                  : static_cast<uint16_t>(cell * 7);
            ++cell;
        }
    auto expected_for = [&](uchar lead, uchar trail) {
        const uint16_t value = table[lead - cjk::kLeadFirst][trail - cjk::kTrailFirst];
        if (value == 0)
            return std::string("?");
        std::string bytes(static_cast<std::size_t>(cjk::utf8_length(value)), '\0');
        cjk::writeUtf8(value, reinterpret_cast<uchar*>(bytes.data()));
        return bytes;
    };
    // Plain text: every pair of the table.  In a GB section (state 3, no
    // escapes): lead bytes that already have the high bit set, so that
    // none reads as a line end, with 7-bit trail bytes.
    // Through the cells alone (tables without pair forms), and through the
    // pair forms made of them, in windows of character starts too.
    static cjk::PairForms forms; // test data, made once below
    forms = cjk::make_pair_forms(table);
    const cjk::DecoderTables ways[] = {{table},
                                       {table, &forms},
                                       {table, &forms, cjk::TextShape::spaced_words}};
    std::vector<Kernel> all = kernels::fast_kernels();
    all.push_back(Kernel::scalar);
    for (const cjk::DecoderTables& tables : ways)
    for (Kernel kernel : all)
    for (int32 state : {cjk::STATE_NORMAL, cjk::STATE_ALT_NORMAL}) {
        SCOPED_TRACE(testing::Message() << "kernel " << cjk::kernel_name(kernel) << " state " << state
                                        << (tables.forms ? " pair forms" : " cells")
                                        << (tables.text == cjk::TextShape::spaced_words ? ", windows" : ""));
        std::string text;
        std::string expected;
        for (unsigned lead = cjk::kLeadFirst; lead <= cjk::kLeadLast; ++lead)
            for (unsigned trail = cjk::kTrailFirst; trail <= cjk::kTrailLast; ++trail) {
                const unsigned sent = state == cjk::STATE_NORMAL ? trail : trail & 0x7F;
                if (state != cjk::STATE_NORMAL && trail < 0xA0)
                    continue; // each cell once: trail and trail | 0x80 read alike
                text += static_cast<char>(lead);
                text += static_cast<char>(sent);
                expected += expected_for(static_cast<uchar>(lead), static_cast<uchar>(trail));
            }
        std::string out(expected.size() + 8, '#');
        auto src_len = static_cast<int32>(text.size());
        auto dst_len = static_cast<int32>(out.size());
        int32 word = state;
        ASSERT_EQ(cjk::dbcs_to_utf8(tables, reinterpret_cast<const uchar*>(text.data()), &src_len,
                                    reinterpret_cast<uchar*>(out.data()), &dst_len, &word, '?',
                                    false, kernel),
                  0);
        EXPECT_EQ(src_len, static_cast<int32>(text.size()));
        ASSERT_EQ(dst_len, static_cast<int32>(expected.size()));
        out.resize(static_cast<std::size_t>(dst_len));
        EXPECT_TRUE(out == expected);
        EXPECT_EQ(word, state);
    }
}

// A window of Korean text checks its forms by one test over all of them:
// one pair whose form is shorter than three bytes (a 7-bit character, a
// two-byte form, no character) among three-byte pairs and 7-bit bytes, at
// every offset of two windows, must still come out as the steps write it.
TEST(DecoderFastPaths, OneShortFormAmongThreeByteFormsInAWindow) {
    static cjk::ForwardTable table; // test data, filled once below
    for (auto& row : table)
        for (uint16_t& value : row)
            value = 0xAC00;
    constexpr uchar kLead = 0xB0, kTrail = 0xA1; // the cell that differs
    static cjk::PairForms forms; // test data, made below
    const cjk::DecoderTables windows{table, &forms, cjk::TextShape::spaced_words};
    const struct {
        uint16_t value;
        std::string_view written;
    } cases[] = {{0x41, "A"}, {0xE9, "\xC3\xA9"}, {0, "?"}};
    std::vector<Kernel> all = kernels::fast_kernels();
    all.push_back(Kernel::scalar);
    for (const auto& c : cases) {
        table[kLead - cjk::kLeadFirst][kTrail - cjk::kTrailFirst] = c.value;
        forms = cjk::make_pair_forms(table);
        for (int at = 0; at < 70; ++at)
        for (Kernel kernel : all) {
            SCOPED_TRACE(testing::Message() << "value " << c.value << " at " << at << " kernel "
                                            << cjk::kernel_name(kernel));
            // "x " then 70 characters, one of them the short one, then 16
            // spaces: windows from the first pair on.
            std::string text = "x ";
            std::string expected = "x ";
            for (int k = 0; k < 70; ++k) {
                text += static_cast<char>(k == at ? kLead : 0xB1);
                text += static_cast<char>(k == at ? kTrail : 0xA2);
                expected += k == at ? std::string(c.written) : std::string("\xEA\xB0\x80");
            }
            text += std::string(16, ' ');
            expected += std::string(16, ' ');
            std::string out(expected.size() + 8, '#');
            auto src_len = static_cast<int32>(text.size());
            auto dst_len = static_cast<int32>(out.size());
            int32 word = cjk::STATE_NORMAL;
            ASSERT_EQ(cjk::dbcs_to_utf8(windows, reinterpret_cast<const uchar*>(text.data()),
                                        &src_len, reinterpret_cast<uchar*>(out.data()), &dst_len,
                                        &word, '?', false, kernel),
                      0);
            EXPECT_EQ(src_len, static_cast<int32>(text.size()));
            out.resize(static_cast<std::size_t>(dst_len));
            EXPECT_TRUE(out == expected);
        }
    }
}

// The library's own tables take another way through the fast pair loops
// than any copy of them: every pair of bytes with a lead byte in front, any
// byte behind it, must come out of each kernel as out of the scalar core,
// in plain text and in a GB section (state 3, no escapes).
TEST(DecoderFastPaths, EveryPairOfTheLibrarysTablesGoesLikeTheSteps) {
    const std::pair<const char*, cjk::DecoderTables> tables[] = {
        {"gbk", cjk::decoder_tables(cjk::kGbk)},
        {"big5", cjk::decoder_tables(cjk::kBig5)},
        {"uhc", cjk::decoder_tables(cjk::kUhc)}};
    for (const auto& entry : tables)
    for (int32 state : {cjk::STATE_NORMAL, cjk::STATE_ALT_NORMAL}) {
        std::string text;
        for (unsigned lead = cjk::kLeadFirst; lead <= cjk::kLeadLast; ++lead)
            for (unsigned trail = 0; trail <= 0xFF; ++trail) {
                // In a section a line end or '~' as the first byte is no pair,
                // and every lead is read with the high bit set anyway.
                const unsigned first = state == cjk::STATE_NORMAL ? lead : lead & 0x7F;
                if (state != cjk::STATE_NORMAL && (first < 0x21 || first == '~'))
                    continue;
                text += static_cast<char>(first);
                text += static_cast<char>(trail);
            }
        auto decode = [&](Kernel kernel) {
            std::string out(text.size() * 3, '#');
            auto src_len = static_cast<int32>(text.size());
            auto dst_len = static_cast<int32>(out.size());
            int32 word = state;
            EXPECT_EQ(cjk::dbcs_to_utf8(entry.second, reinterpret_cast<const uchar*>(text.data()), &src_len,
                                        reinterpret_cast<uchar*>(out.data()), &dst_len, &word, '?',
                                        false, kernel),
                      0);
            EXPECT_EQ(src_len, static_cast<int32>(text.size()));
            out.resize(static_cast<std::size_t>(dst_len));
            return out;
        };
        const std::string expected = decode(Kernel::scalar);
        for (Kernel kernel : kernels::fast_kernels()) {
            SCOPED_TRACE(testing::Message() << entry.first << " kernel " << cjk::kernel_name(kernel)
                                            << " state " << state);
            const std::string out = decode(kernel);
            ASSERT_EQ(out.size(), expected.size());
            const auto wrong = std::mismatch(out.begin(), out.end(), expected.begin());
            EXPECT_TRUE(wrong.first == out.end())
                << "first wrong byte at " << (wrong.first - out.begin()) << " of the output";
        }
    }
}

// A destination filled by a run ends the call in front of what follows,
// even what would write nothing: the escape stays unread and the state is
// the one before it, as when the steps take the bytes one at a time.
TEST(DecoderFastPaths, FullDestinationLeavesTheNextSwitchUnread) {
    struct Case {
        int32_t state;
        std::string_view text;
        int32_t room;
        int32_t consumed;
        int32_t written;
        int32_t state_after;
    };
    const Case cases[] = {
        {0, "AB~{\x30\x21"sv, 2, 2, 2, 0},       // 7-bit run, then "~{"
        {0, "\xB0\xA1~{\x30\x21"sv, 3, 2, 3, 0}, // a pair, then "~{"
        {3, "\x30\x21~}AB"sv, 3, 2, 3, 3},         // a section pair, then "~}"
        {3, "\x30\x21\nAB"sv, 3, 2, 3, 3},        // a section pair, then a line end
        {3, "\x30\x21~}AB"sv, 4, 5, 4, 0},         // room for one more: "~}" and 'A'
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " room " << c.room);
        std::string out(static_cast<std::size_t>(c.room), '#');
        auto src_len = static_cast<int32_t>(c.text.size());
        int32_t dst_len = c.room;
        int32_t state = c.state;
        ASSERT_EQ(wrapper_to_utf8(16, c.text.data(), &src_len, out.data(), &dst_len, &state, '?'), 0);
        EXPECT_EQ(src_len, c.consumed);
        EXPECT_EQ(dst_len, c.written);
        EXPECT_EQ(state, c.state_after);
    }
}

// Bytes of every kind in random order: pairs with any trail byte, stray
// bytes, escapes, line ends, GB sections and 7-bit runs.
std::string random_legacy_text(std::mt19937& rng, std::size_t pieces) {
    const std::string_view specials[] = {"~{"sv, "~}"sv, "~~"sv, "~\n"sv, "~\r"sv, "\n"sv,
                                         "\r\n"sv, "\x80"sv, "\xFF"sv, "~"sv, "~x"sv};
    std::string text;
    for (std::size_t i = 0; i < pieces; ++i) {
        switch (rng() % 6) {
        case 0:
            text += ascii_run(rng() % 40, rng());
            break;
        case 1:
            text += specials[rng() % std::size(specials)];
            break;
        case 2: // a run of pairs with lead bytes 0x81-0xFE
            for (std::size_t n = rng() % 12; n > 0; --n) {
                text += static_cast<char>(0x81 + rng() % 126);
                text += static_cast<char>(rng() % 4 == 0 ? rng() % 256 : 0xA1 + rng() % 94);
            }
            break;
        case 3: // 7-bit pairs, as inside a GB section
            for (std::size_t n = rng() % 12; n > 0; --n) {
                text += static_cast<char>(0x21 + rng() % 94);
                text += static_cast<char>(0x21 + rng() % 94);
            }
            break;
        default:
            text += static_cast<char>(rng() % 256);
            break;
        }
    }
    return text;
}

TEST(DecoderFastPaths, RandomTextsGoLikeTheByteAtATimeSteps) {
    std::mt19937 rng(20240521);
    for (int round = 0; round < 12; ++round) {
        // Whatever the random bytes leave open, the line ends close it and
        // the text ends on a character (see above).
        const std::string text = random_legacy_text(rng, 400) + "\n\n.";
        for (const DecodeSetup& setup : kDecodeSetups) {
            SCOPED_TRACE(testing::Message() << "round " << round << " number " << setup.conversion
                                            << " state " << setup.state);
            expect_fast_paths_like_steps(Direction::ToUtf8, setup.conversion, text, setup.state, 1);
        }
    }
}

// ---------------------------------------------------------------------------
// Encoder.

constexpr uint32_t kEncodeNumbers[] = {4, 16, 20};

TEST(EncoderFastPaths, KnownTextsBetweenRunsOfEveryLength) {
    for (const TestVector& v : kTestVectors) {
        if (!v.encodes_back)
            continue;
        SCOPED_TRACE(v.name);
        const auto [text, expected] = between_runs(v.utf8, v.legacy);
        expect_fast_paths_like_steps(Direction::FromUtf8, v.conversion, text, 0, 5, expected);
    }
}

// Sequences of every length with any following bytes (so overlong,
// malformed and out-of-range folds), code points of every range, and 7-bit
// runs; never a byte that begins no sequence, which would end the text.
std::string random_utf8_text(std::mt19937& rng, std::size_t pieces) {
    std::string text;
    auto any_sequence = [&] {
        static constexpr unsigned char kLeads[] = {0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
        const std::size_t length = 2 + rng() % 5;
        const unsigned char mask = static_cast<unsigned char>(0xFF >> (length + 1));
        text += static_cast<char>(kLeads[length - 2] | (rng() & mask));
        for (std::size_t k = 1; k < length; ++k)
            text += static_cast<char>(rng() % 3 == 0 ? rng() % 256 : 0x80 | (rng() & 0x3F));
    };
    auto code_point = [&](uint32_t cp) {
        if (cp < 0x800) {
            text += static_cast<char>(0xC0 | cp >> 6);
        } else {
            text += static_cast<char>(0xE0 | cp >> 12);
            text += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        }
        text += static_cast<char>(0x80 | (cp & 0x3F));
    };
    for (std::size_t i = 0; i < pieces; ++i) {
        switch (rng() % 5) {
        case 0:
            text += ascii_run(rng() % 40, rng());
            break;
        case 1:
            any_sequence();
            break;
        case 2: // a run of CJK and hangul
            for (std::size_t n = rng() % 12; n > 0; --n)
                code_point(rng() % 2 ? 0x4E00 + rng() % 0x5200 : 0xAC00 + rng() % 11172);
            break;
        case 3:
            code_point(0x80 + rng() % 0xFF80);
            break;
        default:
            text += static_cast<char>(rng() % 0x80);
            break;
        }
    }
    return text;
}

TEST(EncoderFastPaths, RandomTextsGoLikeTheOneAtATimeSteps) {
    std::mt19937 rng(19930101);
    for (int round = 0; round < 12; ++round) {
        const std::string text = random_utf8_text(rng, 400);
        for (uint32_t conversion : kEncodeNumbers) {
            SCOPED_TRACE(testing::Message() << "round " << round << " number " << conversion);
            expect_fast_paths_like_steps(Direction::FromUtf8, conversion, text, 0, 5);
        }
    }
}

} // namespace

// The processors where the AVX kernels run but lose to the baseline, by
// cpuid vendor and signature: AMD families 15h-18h (PDEP and PEXT in
// microcode), never Zen 3 and later nor another vendor's.
TEST(KernelChoice, AvxKernelsStepAsideOnlyWhereBitDepositIsMicrocoded) {
    struct Case {
        const char* processor;
        const char* vendor;
        std::uint32_t signature;
        bool loses;
    };
    const Case cases[] = {
        {"Excavator (15h)", "AuthenticAMD", 0x00660F01, true},
        {"Zen 1 EPYC 7001 (17h)", "AuthenticAMD", 0x00800F12, true},
        {"Zen 2 (17h model 31h)", "AuthenticAMD", 0x00830F10, true},
        {"Hygon Dhyana (18h)", "HygonGenuine", 0x00900F01, true},
        {"Zen 3 (19h)", "AuthenticAMD", 0x00A00F11, false},
        {"Zen 4 (19h model 11h)", "AuthenticAMD", 0x00A10F11, false},
        {"Zen 5 (1Ah)", "AuthenticAMD", 0x00B00F21, false},
        {"K10 (10h), no AVX2 anyway", "AuthenticAMD", 0x00100F42, false},
        {"Intel family 6, extended-family bits of 17h set", "GenuineIntel", 0x00800F12, false},
        {"Intel Skylake", "GenuineIntel", 0x00050654, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cjk::avx_kernels_lose_on(c.vendor, c.signature), c.loses) << c.processor;
}

namespace {

// Processors by the kernels they run, for the choice below.
bool runs_baseline_only(cjk::Kernel k) {
    return k == cjk::Kernel::scalar || k == cjk::Kernel::baseline;
}
bool runs_avx2(cjk::Kernel k) {
    return runs_baseline_only(k) || k == cjk::Kernel::avx2 || k == cjk::Kernel::avx2r;
}
bool runs_avx512(cjk::Kernel k) { return runs_avx2(k) || k == cjk::Kernel::avx512; }
bool runs_neon(cjk::Kernel k) { return runs_baseline_only(k) || k == cjk::Kernel::neon; }

} // namespace

// Each direction, and each shape of text for the decoder, takes the kernel
// that was fastest there: where the AVX kernels lose, avx2r encodes
// everything and the baseline decodes every shape; elsewhere the widest
// kernel does it all.
TEST(KernelChoice, EachDirectionAndShapeOfTextRunsItsFastestKernel) {
    using cjk::Kernel;
    using cjk::TextShape;
    struct Case {
        const char* processor;
        bool (*runs)(Kernel);
        bool avx_loses;
        Kernel chinese, korean, encoder;
    };
    const Case cases[] = {
        {"Zen 1 (AVX2, microcoded PDEP)", runs_avx2, true, Kernel::baseline, Kernel::baseline,
         Kernel::avx2r},
        {"Haswell and later Intel", runs_avx2, false, Kernel::avx2, Kernel::avx2, Kernel::avx2},
        {"AVX-512 VBMI2", runs_avx512, false, Kernel::avx512, Kernel::avx512, Kernel::avx512},
        {"x86-64 without AVX2", runs_baseline_only, false, Kernel::baseline, Kernel::baseline,
         Kernel::baseline},
        {"x86-64 without AVX2, AMD 15h", runs_baseline_only, true, Kernel::baseline,
         Kernel::baseline, Kernel::baseline},
        {"aarch64", runs_neon, false, Kernel::neon, Kernel::neon, Kernel::neon},
    };
    const auto name = [](Kernel k) { return std::string(cjk::kernel_name(k)); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.processor);
        EXPECT_EQ(name(cjk::fastest_decoder_kernel(TextShape::unbroken, c.avx_loses, c.runs)),
                  name(c.chinese));
        EXPECT_EQ(name(cjk::fastest_decoder_kernel(TextShape::spaced_words, c.avx_loses, c.runs)),
                  name(c.korean));
        EXPECT_EQ(name(cjk::fastest_encoder_kernel(c.avx_loses, c.runs)), name(c.encoder));
    }
    // The exported calls read the shape from the encoding: Korean's alone
    // is spaced.
    for (uint32_t conversion : {4u, 6u, 16u, 17u, 20u}) {
        const cjk::Encoding* encoding = cjk::claimed_encoding(conversion);
        ASSERT_NE(encoding, nullptr);
        EXPECT_EQ(encoding->text == TextShape::spaced_words, encoding == &cjk::kUhc)
            << conversion;
    }
}
