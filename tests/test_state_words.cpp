// Whatever 32-bit value a caller leaves in the state word: the decoder must
// not fault, must store only 0 or 3, and must decode as from a fresh start
// when the value is not one it stores; the encoder must leave the word
// exactly as it was and encode as usual.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "conversion_driver.h"
#include "stderr_capture.h"
#include "vectors.h"

namespace {

using driver::Direction;

std::vector<std::int32_t> sampled_states() {
    std::vector<std::uint32_t> words = {0, 3, 1, 2, 4, 5, 6, 7, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    std::mt19937 rng(5);
    for (int i = 0; i < 16; ++i)
        words.push_back(static_cast<std::uint32_t>(rng()));
    std::vector<std::int32_t> states;
    for (std::uint32_t w : words)
        states.push_back(static_cast<std::int32_t>(w));
    return states;
}

// Short texts, the test vectors, and the vectors between runs of ASCII
// long enough that the kernels' blocks take them.
std::vector<std::string> sample_texts(Direction dir) {
    std::vector<std::string> texts = {"", "A", "~{0!~}", "0!\n", "\xB0", "\xE4\xB8"};
    const std::string ascii(40, 'a');
    for (const TestVector& v : kTestVectors) {
        const std::string_view text = dir == Direction::ToUtf8 ? v.legacy : v.utf8;
        texts.emplace_back(text);
        texts.push_back(ascii + std::string(text) + ascii);
    }
    return texts;
}

std::string state_message(std::int32_t state) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "libcjkcodeshims: dbcs_to_utf8(): state=0x%x\n",
                  static_cast<unsigned>(state));
    return expected;
}

TEST(StateWords, DecoderStoresOnlyItsOwnStates) {
    for (std::uint32_t number : driver::kConvertedNumbers) {
        driver::Caller caller(Direction::ToUtf8, number, '?');
        for (const std::string& text : sample_texts(Direction::ToUtf8)) {
            const driver::Outcome fresh = caller.one_call(text, 0);
            for (std::int32_t state : sampled_states()) {
                StderrCapture captured; // one message at most per call
                const driver::Outcome got = caller.one_call(text, state);
                const std::string message = captured.text();
                ASSERT_TRUE(got.violation.empty()) << got.violation;
                if (static_cast<std::uint32_t>(state) > 5) {
                    EXPECT_EQ(message, state_message(state));
                } else if (state == 0 || state == 3) {
                    EXPECT_EQ(message, "");
                }
                // The decoder keeps 0 and 3; any other value cannot be
                // resumed and starts the text afresh.
                if (state != 3) {
                    EXPECT_EQ(got.output, fresh.output) << "number " << number << ", state " << state;
                    EXPECT_EQ(got.state, fresh.state) << "number " << number << ", state " << state;
                }
            }
        }
    }
}

TEST(StateWords, DecoderNamesAStateAboveFiveOnEveryCall) {
    for (std::int32_t state : sampled_states()) {
        if (static_cast<std::uint32_t>(state) <= 5)
            continue;
        for (std::int32_t count : {1, 0}) { // an empty call reports it too
            StderrCapture captured;
            std::int32_t src_len = count, dst_len = 8, st = state;
            char dst[8];
            wrapper_to_utf8(16, "A", &src_len, dst, &dst_len, &st, '?');
            EXPECT_EQ(captured.text(), state_message(state)) << "count " << count;
            EXPECT_EQ(st, 0);
        }
    }
}

TEST(StateWords, DecoderIsSilentForTheStatesItStores) {
    for (std::int32_t state : {0, 3}) {
        StderrCapture captured;
        std::int32_t src_len = 1, dst_len = 8, st = state;
        char dst[8];
        wrapper_to_utf8(16, "A", &src_len, dst, &dst_len, &st, '?');
        EXPECT_EQ(captured.text(), "");
    }
}

TEST(StateWords, EncoderNeverTouchesTheWord) {
    for (std::uint32_t number : driver::kConvertedNumbers) {
        driver::Caller caller(Direction::FromUtf8, number, '?');
        for (const std::string& text : sample_texts(Direction::FromUtf8)) {
            const driver::Outcome fresh = caller.one_call(text, 0);
            for (std::int32_t state : sampled_states()) {
                // The caller checks that the word comes back unchanged.
                const driver::Outcome got = caller.one_call(text, state);
                ASSERT_TRUE(got.violation.empty()) << got.violation;
                EXPECT_EQ(got.output, fresh.output) << "number " << number << ", state " << state;
            }
        }
    }
}

TEST(StateWords, RefusedNumberTouchesNothing) {
    for (Direction dir : {Direction::ToUtf8, Direction::FromUtf8})
        for (std::int32_t state : sampled_states()) {
            StderrCapture captured;
            std::int32_t src_len = 3, dst_len = 8, st = state;
            char dst[8];
            std::memset(dst, driver::kFill, sizeof dst);
            EXPECT_EQ(driver::call(dir, driver::kRefusedNumber, "A~{", &src_len, dst, &dst_len, &st, '?'), -1);
            EXPECT_EQ(src_len, 3);
            EXPECT_EQ(dst_len, 8);
            EXPECT_EQ(st, state);
            for (char c : dst)
                EXPECT_EQ(static_cast<unsigned char>(c), driver::kFill);
            EXPECT_EQ(captured.text(), "") << "no message for a refused number";
        }
}

} // namespace
