// Reads and writes at the very ends of the caller's buffers.  Each source is
// placed so that its last byte is the last byte before an inaccessible
// page, so a converter that looks one byte past the source count (at a
// pending lead byte, a '~', a cut UTF-8 sequence) faults at once.  The
// destination is followed by 64 canary bytes and then its own inaccessible
// page; bytes past the count written must stay as they were.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "conversion_driver.h"
#include "guarded_memory.h"
#include "vectors.h"

namespace {

using driver::Direction;
using driver::kCanaryBytes;
using driver::kFill;

// Pages enough for the longest test vector and twice that much room.
struct Guarded {
    GuardedMemory source{1};
    GuardedMemory dest{3};
};

// One call over `bytes` ending at a guard page with `room` bytes before the
// canary; returns what broke, or an empty string.
std::string call_at_the_edge(Guarded& g, Direction dir, std::uint32_t number, std::string_view bytes,
                             std::int32_t room, std::int32_t state) {
    const char* src = g.source.place(bytes);
    char* dst = g.dest.inaccessible() - kCanaryBytes - room;
    std::memset(dst, kFill, room + kCanaryBytes);

    std::int32_t src_len = static_cast<std::int32_t>(bytes.size()), dst_len = room, st = state;
    const std::int32_t result = driver::call(dir, number, src, &src_len, dst, &dst_len, &st, '?');
    const std::int32_t written = result == 0 ? dst_len : 0;
    if (result == -1 && (src_len != static_cast<std::int32_t>(bytes.size()) || dst_len != room))
        return "counts changed on -1";
    if (result == 0 && (src_len < 1 || src_len > static_cast<std::int32_t>(bytes.size()) ||
                        dst_len < 1 || dst_len > room))
        return "counts out of range";
    for (std::int32_t i = written; i < room + kCanaryBytes; ++i)
        if (static_cast<unsigned char>(dst[i]) != kFill)
            return "byte " + std::to_string(i) + " past the " + std::to_string(written) +
                   " written was touched";
    return {};
}

// Sources that end where a converter is most tempted to look further: on
// lead bytes, on '~', inside "~{" sections, on UTF-8 lead bytes of every
// length, and random bytes.
std::vector<std::string> edge_patterns() {
    std::vector<std::string> patterns = {
        "\xB0",     "~",    "~{0",  "~{0!~", "\xB0\xA1", "A\xB0", "\xE4",        "\xE4\xB8",
        "\xF0\x9F", "\xFC", "\xF8", "\xC3",  "\x80",     "\xFF",  "A\xE4\xB8\x80", "\x81\x40",
    };
    std::mt19937 rng(8);
    std::string random(64, '\0');
    for (char& c : random)
        c = static_cast<char>(rng());
    patterns.push_back(random);
    return patterns;
}

std::string repeat_to(std::string_view pattern, std::size_t length) {
    std::string s;
    while (s.size() < length)
        s += pattern;
    s.resize(length);
    return s;
}

class GuardPages : public ::testing::TestWithParam<Direction> {
protected:
    Guarded g;

    void check(std::uint32_t number, std::string_view bytes) {
        const Direction dir = GetParam();
        const auto rooms = {1, 2, 3, 4, static_cast<int>(2 * bytes.size() + 8)};
        for (std::int32_t state : {0, 3})
            for (std::int32_t room : rooms) {
                const std::string broke = call_at_the_edge(g, dir, number, bytes, room, state);
                ASSERT_TRUE(broke.empty()) << driver::name(dir) << " number " << number << ", "
                                           << bytes.size() << " source bytes, room " << room
                                           << ", state " << state << ": " << broke;
            }
    }
};

TEST_P(GuardPages, SourcesOfEveryLengthUpTo64) {
    for (std::uint32_t number : driver::kConvertedNumbers)
        for (const std::string& pattern : edge_patterns())
            for (std::size_t length = 0; length <= 64; ++length)
                check(number, repeat_to(pattern, length));
}

TEST_P(GuardPages, EveryTailOfTheTestVectors) {
    for (const TestVector& v : kTestVectors) {
        const std::string_view text = GetParam() == Direction::ToUtf8 ? v.legacy : v.utf8;
        for (std::uint32_t number : driver::kConvertedNumbers)
            for (std::size_t tail = 0; tail <= text.size(); ++tail)
                check(number, text.substr(text.size() - tail));
    }
}

// Every truncation of the test vectors too: a text cut mid-character ends
// right at the guard page.
TEST_P(GuardPages, EveryPrefixOfTheTestVectors) {
    for (const TestVector& v : kTestVectors) {
        const std::string_view text = GetParam() == Direction::ToUtf8 ? v.legacy : v.utf8;
        for (std::size_t length = 0; length <= text.size(); ++length)
            check(v.conversion, text.substr(0, length));
    }
}

INSTANTIATE_TEST_SUITE_P(BothDirections, GuardPages,
                         ::testing::Values(Direction::ToUtf8, Direction::FromUtf8),
                         [](const auto& info) { return std::string(driver::name(info.param)); });

} // namespace
