// The substitution core of strpatch without any I/O: the search, one cycle
// with its held-back tail, and the capped count.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <string>

#include "strpatch_core.h"

namespace {

using strpatch::CycleResult;
using strpatch::kBufferSize;
using strpatch::search_str;
using strpatch::substitute_cycle;

// Offset of search_str's result in buf, -1 for none.
std::int32_t find(const std::string& buf, const std::string& str) {
    const char* hit = search_str(buf.data(), static_cast<std::int32_t>(buf.size()), str.data(),
                                 static_cast<std::int32_t>(str.size()));
    return hit == nullptr ? -1 : static_cast<std::int32_t>(hit - buf.data());
}

struct SearchCase {
    const char* name;
    std::string buf;
    std::string str;
    std::int32_t offset;
};

TEST(SearchStr, FindsTheLeftmostOccurrence) {
    using namespace std::string_literals;
    const SearchCase cases[] = {
        {"whole buffer", "ab", "ab", 0},
        {"at the start", "abxx", "ab", 0},
        {"at the very end", "xxab", "ab", 2},
        {"leftmost of two", "xabyab", "ab", 1},
        {"overlapping candidates", "aaaa", "aaa", 0},
        {"first byte found, rest differs", "aaxaab", "aab", 3},
        {"first byte only near the end", "xxxxa", "ab", -1},
        {"no first byte", "xxxx", "ab", -1},
        {"buffer shorter than the string", "a", "ab", -1},
        {"one byte", "xyz", "z", 2},
        {"zero bytes are ordinary", "x\0a\0b"s, "\0b"s, 3},
        {"bytes above 0x7f", "\x80\xff\xfe\xff", "\xfe\xff", 2},
    };
    for (const SearchCase& c : cases) {
        EXPECT_EQ(find(c.buf, c.str), c.offset) << c.name;
    }
}

// Skipping candidates by their first byte must give the result of trying
// every start.
TEST(SearchStr, AgreesWithTryingEveryStart) {
    std::mt19937 rng(5);
    for (int round = 0; round < 20000; ++round) {
        std::string buf(1 + rng() % 40, 'a');
        std::string str(1 + rng() % 4, 'a');
        for (char& c : buf) c = static_cast<char>('a' + rng() % 3);
        for (char& c : str) c = static_cast<char>('a' + rng() % 3);
        const std::size_t expected = buf.find(str);
        EXPECT_EQ(find(buf, str),
                  expected == std::string::npos ? -1 : static_cast<std::int32_t>(expected))
            << buf << " / " << str;
    }
}

// Sixteen starts are tried at a time and the leftover starts one by one;
// strings longer than a few bytes are compared by another path. Matches at
// every offset, in whole blocks and in the leftover, of strings short and
// long, must still be the leftmost.
TEST(SearchStr, AgreesWithTryingEveryStartAcrossBlocks) {
    std::mt19937 rng(7);
    for (int round = 0; round < 20000; ++round) {
        std::string str(1 + rng() % 24, 'a');
        for (char& c : str) c = static_cast<char>('a' + rng() % 2);
        std::string buf(str.size() + rng() % 200, 'a');
        for (char& c : buf) c = static_cast<char>('a' + rng() % 2 + (rng() % 4 == 0));
        // Often plant the string somewhere, so that long strings match too.
        if (rng() % 2 == 0) {
            buf.replace(rng() % (buf.size() - str.size() + 1), str.size(), str);
        }
        const std::size_t expected = buf.find(str);
        EXPECT_EQ(find(buf, str),
                  expected == std::string::npos ? -1 : static_cast<std::int32_t>(expected))
            << buf << " / " << str;
    }
}

// Groups of starts with no possible match are passed over at once: a match
// at any offset behind a long run of misses, with or without near misses in
// front of it, is still found where it lies.
TEST(SearchStr, FindsAMatchAtEveryOffsetBehindMisses) {
    for (const std::string near_miss : {"", "a", "ax", "xb"}) {
        for (std::size_t at = 0; at + 3 <= 300; ++at) {
            std::string buf(300, 'x');
            buf.replace(at, 3, "axb");
            if (at >= near_miss.size() + 1) {
                buf.replace(at - near_miss.size() - 1, near_miss.size(), near_miss);
            }
            EXPECT_EQ(find(buf, "axb"), static_cast<std::int32_t>(at))
                << "at " << at << " behind '" << near_miss << "'";
        }
    }
}

TEST(SearchStr, LongestStringAtTheEndOfAWindow) {
    std::string str(strpatch::kMaxStringLength, 'a');
    str.back() = 'b';
    std::string buf(kBufferSize, 'a');
    buf.replace(buf.size() - str.size(), str.size(), str);
    EXPECT_EQ(find(buf, str), kBufferSize - strpatch::kMaxStringLength);
    buf.back() = 'c';
    EXPECT_EQ(find(buf, str), -1);
}

TEST(SearchStrDeathTest, AssertsItsPreconditions) {
    const char text[] = "abc";
    // The report names the expression, the unit and the function.
    EXPECT_DEATH(search_str(nullptr, 3, text, 1), "src/strpatch/strpatch_core.cpp.*search_str.*buf != NULL");
    EXPECT_DEATH(search_str(text, 0, text, 1), "search_str.*bufsize > 0");
    EXPECT_DEATH(search_str(text, -1, text, 1), "search_str.*bufsize > 0");
    EXPECT_DEATH(search_str(text, 3, nullptr, 1), "search_str.*str != NULL");
    EXPECT_DEATH(search_str(text, 3, text, 0), "search_str.*strsize > 0");
}

struct CycleCase {
    const char* name;
    std::string data;
    std::string search;
    std::string replacement;
    std::string output;
    std::int32_t carry;
    std::int32_t replacements;
};

// Runs one cycle over a copy of data followed by a guard byte; output gets
// the window's front, the part that is ready to write.
CycleResult run_cycle(const std::string& data, const std::string& search,
                      const std::string& replacement, std::string& output) {
    std::string window = data + '#'; // one guard byte that must stay
    const CycleResult result =
        substitute_cycle(window.data(), static_cast<std::int32_t>(data.size()), search.data(),
                         replacement.data(), static_cast<std::int32_t>(search.size()));
    EXPECT_EQ(window.back(), '#') << "wrote past the window";
    // The carry waits for more input, so it must still be the input as read.
    const auto output_length = static_cast<std::size_t>(result.output_length);
    EXPECT_EQ(window.substr(output_length, data.size() - output_length),
              data.substr(output_length))
        << "the carry was changed";
    output = window.substr(0, output_length);
    return result;
}

TEST(SubstituteCycle, WritesAllButWhatMayBeginAnOccurrence) {
    const CycleCase cases[] = {
        {"empty window", "", "ab", "XY", "", 0, 0},
        {"leftmost first, no overlap", "aaaaa.", "aa", "XY", "XYXYa.", 0, 2},
        {"replacement not searched", "aabb", "ab", "ba", "abab", 0, 1},
        {"occurrence at the end carries nothing", "xxab", "ab", "XY", "xxXY", 0, 1},
        {"held-back start of the string", "xxab", "abc", "XYZ", "xx", 2, 0},
        {"only the tail that is a start", "xxaab", "aab", "XYZ", "xxXYZ", 0, 1},
        {"longest tail that is a start", "xaa", "aab", "XYZ", "x", 2, 0},
        {"tail that is not a start", "xaba", "aab", "XYZ", "xab", 1, 0},
        {"never the whole search length", "xxaaa", "aaaa", "WXYZ", "xx", 3, 0},
        {"replaced bytes are not held back", "aaa", "aa", "XY", "XY", 1, 1},
        {"window shorter than the string", "ab", "abc", "XYZ", "", 2, 0},
        {"one-byte string holds nothing back", "abca", "a", "Z", "ZbcZ", 0, 2},
    };
    for (const CycleCase& c : cases) {
        std::string output;
        const CycleResult result = run_cycle(c.data, c.search, c.replacement, output);
        EXPECT_EQ(output, c.output) << c.name;
        EXPECT_EQ(result.carry_length, c.carry) << c.name;
        EXPECT_EQ(result.replacements, c.replacements) << c.name;
        // Every byte of the window is either output or held back.
        EXPECT_EQ(result.output_length + result.carry_length, static_cast<int>(c.data.size()))
            << c.name;
    }
}

// The reference: one left-to-right, non-overlapping pass over all input.
std::string replace_all(std::string text, const std::string& search,
                        const std::string& replacement, std::int32_t& count) {
    count = 0;
    for (std::size_t at = text.find(search); at != std::string::npos;
         at = text.find(search, at + search.size())) {
        text.replace(at, search.size(), replacement);
        ++count;
    }
    return text;
}

// Cycles over any split of the input, the carry moved to the front of the
// next window as the tool does, give the result of one pass over it all.
TEST(SubstituteCycle, AnySplitOfTheInputGivesOnePassResult) {
    std::mt19937 rng(5);
    char window[kBufferSize];
    for (int round = 0; round < 3000; ++round) {
        std::string search(1 + rng() % 6, 'a');
        for (char& c : search) c = static_cast<char>('a' + rng() % 2);
        const std::string replacement(search.size(), 'Z');
        std::string input(rng() % 300, 'a');
        for (char& c : input) c = static_cast<char>('a' + rng() % 3);

        std::string result;
        std::int32_t carry = 0;
        std::int32_t replacements = 0;
        for (std::size_t at = 0; at < input.size();) {
            const std::size_t piece = std::min<std::size_t>(1 + rng() % 12, input.size() - at);
            input.copy(window + carry, piece, at);
            at += piece;
            const std::int32_t fill = carry + static_cast<std::int32_t>(piece);
            const CycleResult cycle =
                substitute_cycle(window, fill, search.data(), replacement.data(),
                                 static_cast<std::int32_t>(search.size()));
            result.append(window, static_cast<std::size_t>(cycle.output_length));
            carry = cycle.carry_length;
            std::copy(window + cycle.output_length, window + fill, window);
            replacements += cycle.replacements;
        }
        result.append(window, static_cast<std::size_t>(carry));

        std::int32_t expected_count = 0;
        EXPECT_EQ(result, replace_all(input, search, replacement, expected_count))
            << input << " / " << search;
        EXPECT_EQ(replacements, expected_count) << input << " / " << search;
    }
}

TEST(SubstituteCycle, FullWindowOfHits) {
    // A window that is all hits is patched from end to end.
    const std::string data(kBufferSize, 'a');
    std::string output;
    const CycleResult result = run_cycle(data, "a", "b", output);
    EXPECT_EQ(output, std::string(kBufferSize, 'b'));
    EXPECT_EQ(result.replacements, kBufferSize);
}

TEST(AddReplacements, HoldsAtTheHighestReportedCount) {
    struct {
        std::int32_t total, more, sum;
    } const cases[] = {
        {0, 0, 0},        {0, 253, 253},      {253, 1, 254},         {254, 0, 254},
        {254, 1, 254},    {0, 16384, 254},    {200, INT32_MAX, 254}, {254, INT32_MAX, 254},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strpatch::add_replacements(c.total, c.more), c.sum) << c.total << " + " << c.more;
    }
}

} // namespace
