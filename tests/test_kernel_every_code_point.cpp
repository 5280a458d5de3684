// Every code point U+0000-U+FFFF, and a sample above, through the encoder
// of the kernel under test, against the scalar core, for each of the three
// encodings.  The code points run in order and shuffled, behind 0-15
// hanzi (so that each falls in every lane of the sixteen characters a
// vector step takes), behind 0-63 ASCII bytes (every offset of a 64-byte
// read), and with a line end or a space between every few.  A single code
// point that a kernel encodes wrongly fails the test; the reverse indexes
// are copies whose pages end at an inaccessible page.  All of it in both
// of the core's modes: substituting (the wrappers'), and stopping in front
// of every code point without a code and going on after it (fewer
// placements there: every such code point ends a call).  And all of them
// again through small calls, which take a way of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core_stream.h"
#include "differential_stream.h"
#include "from_utf8.h"
#include "guarded_tables.h"
#include "kernel_calls.h"
#include "utf8_build.h"

namespace {

using cjk::Kernel;

std::vector<std::uint32_t> every_code_point() {
    std::vector<std::uint32_t> all;
    for (std::uint32_t cp = 0; cp <= 0xFFFF; ++cp)
        all.push_back(cp);
    for (std::uint32_t cp = 0x10000; cp <= 0x10FFFF; cp += 0x1111) // four-byte forms
        all.push_back(cp);
    return all;
}

// The code points as UTF-8, with `between` after every `every`-th one.
std::string utf8_text(const std::vector<std::uint32_t>& code_points, std::string_view between = {},
                      std::size_t every = 1) {
    std::string text;
    for (std::size_t i = 0; i < code_points.size(); ++i) {
        text += utf8(code_points[i]);
        if (!between.empty() && i % every == every - 1)
            text += between;
    }
    return text;
}

using cjk::OnError;

differential::Call encode(const cjk::Encoding& encoding, OnError mode, Kernel kernel,
                          const char* src, std::int32_t count, std::int32_t room,
                          std::int32_t state) {
    std::string dst(static_cast<std::size_t>(room) + 16, '\xA5');
    if (mode == OnError::substitute) {
        differential::Call c{0, count, room, state, std::move(dst)};
        c.result = cjk::utf8_to_dbcs(encoding, src, &c.consumed, c.dst.data(), &c.written, '?',
                                     kernel);
        return c;
    }
    cjk::EncodeState unused;
    const cjk::Progress p = cjk::encode(
        {&encoding}, {reinterpret_cast<const uchar*>(src), static_cast<std::size_t>(count)},
        {reinterpret_cast<uchar*>(dst.data()), static_cast<std::size_t>(room)}, unused,
        cjk::kStopAtErrors, kernel);
    return core_stream::stopping_call(p, state, std::move(dst));
}

void expect_like_scalar(const cjk::Encoding& encoding, OnError mode, const std::string& text,
                        const std::string& what) {
    const Kernel kernel = kernels::kernel_under_test();
    auto convert = [&](Kernel k, const char* src, std::int32_t count, std::int32_t room,
                       std::int32_t state) {
        return encode(encoding, mode, k, src, count, room, state);
    };
    // (In the stopping mode, where a call ends at every code point without
    // a code, only the smaller room: each call's destination is fresh.)
    for (const std::int32_t room : {static_cast<std::int32_t>(text.size() + 16), 4099}) {
        if (mode == OnError::stop && room != 4099)
            continue;
        const std::string diff = differential::first_difference(kernel, text, room, 0, convert);
        ASSERT_TRUE(diff.empty()) << what << (mode == OnError::stop ? ", stopping" : "")
                                  << ", room " << room << ": " << diff;
    }
}

// In the stopping mode, ASCII runs in front only around the edges of a
// 16-, 32- or 64-byte read.
bool placed(OnError mode, std::size_t ascii) {
    constexpr std::size_t kEdges[] = {0, 1, 15, 16, 17, 31, 32, 33, 63};
    return mode == OnError::substitute ||
           std::find(std::begin(kEdges), std::end(kEdges), ascii) != std::end(kEdges);
}

class EveryCodePoint : public testing::TestWithParam<TableSet> {};

TEST_P(EveryCodePoint, BehindEveryNumberOfHanziAndAsciiBytes) {
    const GuardedTables tables(GetParam());
    std::vector<std::uint32_t> code_points = every_code_point();
    std::vector<std::uint32_t> mixed = code_points;
    std::shuffle(mixed.begin(), mixed.end(), std::mt19937(3));
    for (const OnError mode : {OnError::substitute, OnError::stop})
        for (const auto& [order, text] : {std::pair{"in order", utf8_text(code_points)},
                                          std::pair{"shuffled", utf8_text(mixed)}}) {
            for (int hanzi = 0; hanzi < 16; ++hanzi) {
                std::string front;
                for (int i = 0; i < hanzi; ++i)
                    front += utf8(0x4E00); // encoded by all three
                expect_like_scalar(tables.encoding(), mode, front + text,
                                   std::string(order) + " behind " + std::to_string(hanzi) +
                                       " hanzi");
            }
            for (std::size_t ascii = 0; ascii < 64; ++ascii)
                if (placed(mode, ascii))
                    expect_like_scalar(tables.encoding(), mode, std::string(ascii, 'a') + text,
                                       std::string(order) + " behind " + std::to_string(ascii) +
                                           " ASCII bytes");
        }
}

// Line ends and spaces between the characters, as text has them: the
// vector steps meet a 7-bit byte at every position of their sixteen.
TEST_P(EveryCodePoint, WithLineEndsAndSpacesBetween) {
    const GuardedTables tables(GetParam());
    const std::vector<std::uint32_t> code_points = every_code_point();
    for (const OnError mode : {OnError::substitute, OnError::stop})
        for (std::size_t every = 1; every <= 17; ++every)
            for (const auto& [between, name] : {std::pair{"\n", "LF"}, std::pair{" ", "space"},
                                                std::pair{"\r\n", "CR LF"}})
                if (mode == OnError::substitute || every % 4 == 1)
                    expect_like_scalar(tables.encoding(), mode,
                                       utf8_text(code_points, between, every),
                                       std::string(name) + " after every " + std::to_string(every));
}

// Small calls (a source of at most 64 bytes) take a path of their own from
// the exported call to the kernel: every code point through calls of every
// size that always holds a whole character, with every small room, plain
// and with a space after every few (words), as a caller streaming through
// a small buffer makes them.
TEST_P(EveryCodePoint, InSmallCalls) {
    const GuardedTables tables(GetParam());
    const std::vector<std::uint32_t> code_points = every_code_point();
    const Kernel kernel = kernels::kernel_under_test();
    for (const std::size_t every : {0, 2, 5})
        for (const std::int32_t most : {4, 5, 7, 17, 33, 64})
            for (const std::int32_t room : {2, 3, 64}) {
                const std::string text = every == 0 ? utf8_text(code_points)
                                                    : utf8_text(code_points, " ", every);
                const auto convert = [&](Kernel k, const char* src, std::int32_t count,
                                         std::int32_t call_room, std::int32_t state) {
                    return encode(tables.encoding(), OnError::substitute, k, src,
                                  std::min(count, most), call_room, state);
                };
                const std::string diff =
                    differential::first_difference(kernel, text, room, 0, convert);
                ASSERT_TRUE(diff.empty()) << "calls of at most " << most << " bytes, room "
                                          << room << ", a space after every " << every << ": "
                                          << diff;
            }
}

INSTANTIATE_TEST_SUITE_P(Encodings, EveryCodePoint, testing::Values(kGbk, kBig5, kUhc),
                         [](const testing::TestParamInfo<TableSet>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
