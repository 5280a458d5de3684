// strpatch's block searches against the plain scan that compares at every
// start. Each test runs once per kernel (named after it) and is skipped
// where the processor lacks the kernel. Every window lies against a guard
// page, at its end and then at its start, and so do the search string and
// the replacement, so a kernel that reads a byte outside them crashes the
// test. Both entry points are compared: the leftmost hit, and the window
// with every hit patched, the count and where the last hit ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "guarded_memory.h"
#include "strpatch_core.h"

namespace strpatch {
// Failure messages name the kernel.
void PrintTo(SearchKernel kernel, std::ostream* out) { *out << kernel_name(kernel); }
} // namespace strpatch

namespace {

using strpatch::kernel_entries;
using strpatch::Patched;
using strpatch::SearchKernel;

// Enough for the largest window a cycle has: a carry and a full read.
constexpr std::size_t kWindowPages = 6;
constexpr std::int32_t kLargestWindow = strpatch::kBufferSize + strpatch::kMaxStringLength - 1;

enum class Guard { behind, in_front };
constexpr Guard kBothGuards[] = {Guard::behind, Guard::in_front};

char* place(GuardedMemory& memory, std::string_view bytes, Guard guard) {
    return guard == Guard::behind ? memory.place(bytes) : memory.place_at_start(bytes);
}

// The search string and the replacement, each against a guard page.
struct GuardedStrings {
    const char* search;
    const char* replacement;
    std::int32_t length;
};

GuardedStrings guard_strings(std::string_view search, std::string_view replacement) {
    static GuardedMemory search_memory, replacement_memory;
    return {search_memory.place(search), replacement_memory.place(replacement),
            static_cast<std::int32_t>(search.size())};
}

// Offset of the kernel's leftmost hit, -1 for none.
std::int32_t find_with(SearchKernel kernel, std::string_view text, std::string_view search,
                       Guard guard) {
    static GuardedMemory memory(kWindowPages);
    const char* window = place(memory, text, guard);
    const GuardedStrings strings = guard_strings(search, search);
    const char* hit = kernel_entries(kernel).find(window, static_cast<std::int32_t>(text.size()),
                                                  strings.search, strings.length);
    return hit == nullptr ? -1 : static_cast<std::int32_t>(hit - window);
}

struct PatchedText {
    std::string text;
    Patched patched;
};

PatchedText patch_with(SearchKernel kernel, std::string_view text, std::string_view search,
                       std::string_view replacement, Guard guard) {
    static GuardedMemory memory(kWindowPages);
    char* window = place(memory, text, guard);
    const GuardedStrings strings = guard_strings(search, replacement);
    const Patched patched =
        kernel_entries(kernel).patch_all(window, static_cast<std::int32_t>(text.size()),
                                         strings.search, strings.replacement, strings.length);
    return {std::string(window, text.size()), patched};
}

const char* guard_name(Guard guard) {
    return guard == Guard::behind ? "window ends at a guard page"
                                  : "window starts behind a guard page";
}

// The first difference between the kernel and the reference over one
// window, either guard; empty when there is none.
std::string difference(SearchKernel kernel, std::string_view text, std::string_view search,
                       std::string_view replacement) {
    for (Guard guard : kBothGuards) {
        if (!text.empty()) { // a search is never asked to look at nothing
            const std::int32_t want = find_with(SearchKernel::scalar, text, search, guard);
            const std::int32_t got = find_with(kernel, text, search, guard);
            if (got != want) {
                return std::string(guard_name(guard)) + ": leftmost hit at " +
                       std::to_string(got) + ", want " + std::to_string(want);
            }
        }
        const PatchedText want = patch_with(SearchKernel::scalar, text, search, replacement, guard);
        const PatchedText got = patch_with(kernel, text, search, replacement, guard);
        if (got.patched.replacements != want.patched.replacements ||
            got.patched.end != want.patched.end || got.text != want.text) {
            return std::string(guard_name(guard)) + ": patched " +
                   std::to_string(got.patched.replacements) + " ending at " +
                   std::to_string(got.patched.end) + ", want " +
                   std::to_string(want.patched.replacements) + " ending at " +
                   std::to_string(want.patched.end) +
                   (got.text == want.text ? "" : "; patched bytes differ");
        }
    }
    return "";
}

std::string describe(std::string_view text, std::string_view search) {
    const std::string_view shown = text.substr(0, 200);
    return "search '" + std::string(search) + "' (" + std::to_string(search.size()) +
           " bytes) in " + std::to_string(text.size()) + " bytes '" + std::string(shown) +
           (text.size() > shown.size() ? "...'" : "'");
}

std::string random_bytes(std::mt19937& rng, std::size_t size, std::string_view alphabet) {
    std::string s(size, '\0');
    for (char& c : s)
        c = alphabet[rng() % alphabet.size()];
    return s;
}

std::vector<SearchKernel> block_kernels() {
    std::vector<SearchKernel> kernels;
    for (SearchKernel kernel : strpatch::kAllSearchKernels)
        if (kernel != SearchKernel::scalar)
            kernels.push_back(kernel);
    return kernels;
}

class BlockSearch : public testing::TestWithParam<SearchKernel> {
protected:
    void SetUp() override {
        if (!strpatch::kernel_available(GetParam()))
            GTEST_SKIP() << "this processor does not run the " << strpatch::kernel_name(GetParam())
                         << " search";
    }
};

// Every string length a block's filter handles differently (1: first and
// last byte the same; up to 64: as long as a block) at every offset of two
// blocks and into a third, so that hits cross the 16-, 32- and 64-byte
// boundaries; windows end right behind the hit, a little later, or a block
// later, so that hits fall in whole blocks and in the block of left-over
// starts. The filler is made of the string's first and last bytes and one
// other, so that nearly every start passes the first filter step.
TEST_P(BlockSearch, EveryLengthAtEveryOffsetOfABlock) {
    std::mt19937 rng(26);
    for (std::int32_t length = 1; length <= 64; ++length) {
        const std::string search = random_bytes(rng, static_cast<std::size_t>(length), "ab");
        const std::string replacement = random_bytes(rng, search.size(), "abZ");
        const std::string filler{search.front(), search.back(), 'x'};
        for (std::size_t offset = 0; offset < 2 * 64 + 16; ++offset) {
            for (std::size_t tail : {0, 1, 17, 64 + 5}) {
                std::string text = random_bytes(rng, offset + search.size() + tail, filler);
                text.replace(offset, search.size(), search);
                const std::string diff = difference(GetParam(), text, search, replacement);
                ASSERT_EQ(diff, "") << describe(text, search) << ", planted at " << offset;
            }
        }
    }
}

struct Shape {
    const char* name;
    std::string search;
    std::string replacement;
    std::string pattern; // repeated to fill each window
};

std::string repeated(std::string_view pattern, std::size_t size) {
    std::string s;
    while (s.size() < size)
        s += pattern;
    s.resize(size);
    return s;
}

// Texts that keep the filter's mask full: candidates that overlap, strings
// whose first and last bytes are equal, long runs of near hits. Each is
// tried in windows of every length from one block of starts to three, so
// that the runs meet every block boundary.
TEST_P(BlockSearch, TextsThatKeepTheMaskFull) {
    using namespace std::string_literals;
    const Shape shapes[] = {
        {"first and last bytes equal, overlapping", "aba", "XYZ", "ab"},
        {"first and last bytes equal, apart", "abca", "WXYZ", "abcabcaxa"},
        {"one byte, every start a hit", "a", "b", "a"},
        {"runs of one byte, two bytes", "aa", "XY", "a"},
        {"runs of one byte, seven bytes", "aaaaaaa", "1234567", "a"},
        {"runs of one byte, 33 bytes", std::string(33, 'a'), std::string(33, 'Z'), "a"},
        {"runs of one byte, 64 bytes", std::string(64, 'a'), std::string(64, 'Z'), "a"},
        {"near hits everywhere, no hit", "aab", "XYZ", "a"},
        {"near hits with a hit now and then", "aab", "XYZ", repeated("a", 150) + "b"},
        {"near hits of a long string", std::string(40, 'a') + "b", std::string(41, 'Z'), "a"},
        {"only the middle byte differs", "axb", "XYZ", "ayb"},
        {"replacement that would make a hit", "ab", "ba", "aabb"},
        {"64 bytes, first and last equal", "a" + std::string(62, 'x') + "a",
         std::string(64, 'Z'), "a" + std::string(62, 'x')},
        {"zero bytes and bytes above 0x7f", "\xff\0\xff"s, "\0\xff\0"s, "\xff\0"s},
    };
    for (const Shape& shape : shapes) {
        for (std::size_t size = 64; size <= 3 * 64 + shape.search.size(); ++size) {
            const std::string text = repeated(shape.pattern, size);
            const std::string diff = difference(GetParam(), text, shape.search, shape.replacement);
            ASSERT_EQ(diff, "") << shape.name << ": " << describe(text, shape.search);
        }
    }
}

// Small alphabets, strings of any length up to a block and a bit, and
// replacements of the same bytes, on windows of up to nine blocks.
TEST_P(BlockSearch, AgreesWithTheReferenceOnRandomTexts) {
    std::mt19937 rng(2601);
    const std::string_view alphabets[] = {"ab", "abc", "abcdefgh"};
    for (int round = 0; round < 4000; ++round) {
        const std::string_view alphabet = alphabets[rng() % 3];
        const std::string search = random_bytes(rng, 1 + rng() % 70, alphabet);
        const std::string replacement = random_bytes(rng, search.size(), alphabet);
        std::string text = random_bytes(rng, 1 + rng() % 600, alphabet);
        // Often plant the string, so that long ones are found too.
        if (rng() % 2 == 0 && text.size() >= search.size())
            text.replace(rng() % (text.size() - search.size() + 1), search.size(), search);
        const std::string diff = difference(GetParam(), text, search, replacement);
        ASSERT_EQ(diff, "") << describe(text, search);
    }
}

// Full-size windows: every byte of a cycle's largest window a candidate,
// the longest string among them.
TEST_P(BlockSearch, LargestWindow) {
    for (std::int32_t length : {1, 4, 63, strpatch::kMaxStringLength}) {
        const std::string search(static_cast<std::size_t>(length), 'a');
        const std::string replacement(search.size(), 'b');
        std::string text(kLargestWindow, 'a');
        text[text.size() / 2] = 'x';
        const std::string diff = difference(GetParam(), text, search, replacement);
        ASSERT_EQ(diff, "") << "search of " << length << " bytes";
    }
}

// The definition: at each byte from left to right, either the search
// string lies there and the replacement is written for it, or the byte
// passes unchanged.
std::string replace_leftmost(std::string_view text, std::string_view search,
                             std::string_view replacement, std::int32_t& count) {
    std::string out;
    count = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (text.substr(at, search.size()) == search) {
            out += replacement;
            at += search.size();
            ++count;
        } else {
            out += text[at++];
        }
    }
    return out;
}

// Cycles through the kernel, the carry moved in front of the next read as
// the tool does, over reads long enough to fill blocks: the result of one
// pass over the whole input, however it is cut.
TEST_P(BlockSearch, CyclesOverAnySplitGiveOnePassResult) {
    static GuardedMemory memory(kWindowPages);
    std::mt19937 rng(2602);
    for (int round = 0; round < 1500; ++round) {
        const std::string search = random_bytes(rng, 1 + rng() % 12, "ab");
        const std::string replacement = random_bytes(rng, search.size(), "abZ");
        const std::string input = random_bytes(rng, rng() % 3000, "aab");

        std::string output;
        std::string carry;
        std::int32_t replacements = 0;
        for (std::size_t at = 0; at < input.size();) {
            const std::size_t piece = std::min<std::size_t>(1 + rng() % 400, input.size() - at);
            const std::string window = carry + input.substr(at, piece);
            at += piece;
            char* data = memory.place(window);
            const strpatch::CycleResult cycle = strpatch::substitute_cycle(
                GetParam(), data, static_cast<std::int32_t>(window.size()), search.data(),
                replacement.data(), static_cast<std::int32_t>(search.size()));
            output.append(data, static_cast<std::size_t>(cycle.output_length));
            carry.assign(data + cycle.output_length, static_cast<std::size_t>(cycle.carry_length));
            replacements += cycle.replacements;
        }
        output += carry;

        std::int32_t expected_count = 0;
        ASSERT_EQ(output, replace_leftmost(input, search, replacement, expected_count))
            << describe(input, search);
        ASSERT_EQ(replacements, expected_count) << describe(input, search);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernel, BlockSearch, testing::ValuesIn(block_kernels()),
                         [](const testing::TestParamInfo<SearchKernel>& info) {
                             return std::string(strpatch::kernel_name(info.param));
                         });

// The reference itself against the definition: the leftmost start, and
// every leftmost, non-overlapping occurrence replaced.
TEST(ScalarSearch, AgreesWithTheDefinition) {
    std::mt19937 rng(2603);
    for (int round = 0; round < 4000; ++round) {
        const std::string search = random_bytes(rng, 1 + rng() % 6, "ab");
        const std::string replacement = random_bytes(rng, search.size(), "abZ");
        const std::string text = random_bytes(rng, 1 + rng() % 100, "aab");
        const std::size_t leftmost = text.find(search);
        ASSERT_EQ(find_with(SearchKernel::scalar, text, search, Guard::behind),
                  leftmost == std::string::npos ? -1 : static_cast<std::int32_t>(leftmost))
            << describe(text, search);
        std::int32_t count = 0;
        const std::string want = replace_leftmost(text, search, replacement, count);
        const PatchedText got =
            patch_with(SearchKernel::scalar, text, search, replacement, Guard::behind);
        ASSERT_EQ(got.text, want) << describe(text, search);
        ASSERT_EQ(got.patched.replacements, count) << describe(text, search);
    }
}

TEST(KernelChoice, RunsTheFastestKernelTheProcessorHas) {
    const SearchKernel chosen = strpatch::chosen_kernel();
    EXPECT_NE(chosen, SearchKernel::scalar) << "the reference is not for running";
    EXPECT_TRUE(strpatch::kernel_available(chosen));
    for (SearchKernel kernel : strpatch::kAllSearchKernels) {
        if (kernel > chosen) {
            EXPECT_FALSE(strpatch::kernel_available(kernel))
                << strpatch::kernel_name(kernel) << " is faster than "
                << strpatch::kernel_name(chosen) << " and available";
        }
    }
}

} // namespace
