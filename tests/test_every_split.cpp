// Streaming at every split: each test vector, in both directions and under
// every number of its encoding, is fed with the source cut at every point
// and with every destination room from 1 byte up to the whole output, the
// caller resuming after each short return with the state it got back and
// making empty calls between chunks.  The bytes, the summed counts and the
// final state must equal one call over the whole text, and the caller never
// sees a broken promise on the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion_driver.h"
#include "vectors.h"

namespace {

using driver::Direction;

struct SplitCase {
    const TestVector* vector;
    std::uint32_t conversion;
    Direction dir;
};

// The numbers that share a vector's tables: both GB numbers, both UHC ones.
std::vector<std::uint32_t> numbers_of(const TestVector& v) {
    switch (v.conversion) {
    case 16:
    case 17:
        return {16, 17};
    case 6:
    case 20:
        return {6, 20};
    default:
        return {v.conversion};
    }
}

std::vector<SplitCase> all_cases() {
    std::vector<SplitCase> cases;
    for (const TestVector& v : kTestVectors)
        for (std::uint32_t n : numbers_of(v))
            for (Direction d : {Direction::ToUtf8, Direction::FromUtf8})
                cases.push_back({&v, n, d});
    return cases;
}

class EverySplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(EverySplit, StreamedEqualsOneCall) {
    const SplitCase& c = GetParam();
    const std::string_view text = c.dir == Direction::ToUtf8 ? c.vector->legacy : c.vector->utf8;
    driver::Caller caller(c.dir, c.conversion, '?');

    const driver::Outcome whole = caller.one_call(text, 0);
    ASSERT_TRUE(whole.violation.empty()) << whole.violation;
    ASSERT_EQ(whole.consumed, static_cast<std::int64_t>(text.size()));
    if (c.dir == Direction::ToUtf8) {
        EXPECT_EQ(whole.output, c.vector->utf8);
    } else if (c.vector->encodes_back) {
        EXPECT_EQ(whole.output, c.vector->legacy);
    }

    const auto whole_size = static_cast<std::int32_t>(whole.output.size());
    for (std::int64_t split = 0; split <= static_cast<std::int64_t>(text.size()); ++split)
        for (std::int32_t room = 1; room <= whole_size; ++room) {
            driver::Outcome streamed;
            std::int64_t pos = caller.drain(text, 0, split, room, streamed, true);
            caller.drain(text, pos, static_cast<std::int64_t>(text.size()), room, streamed, true);
            const std::string diff = driver::compare(c.dir, text, streamed, whole);
            ASSERT_TRUE(diff.empty()) << diff << " (split at " << split << ", room " << room << ")";
        }
}

std::string case_name(const ::testing::TestParamInfo<SplitCase>& info) {
    return std::string(info.param.vector->name) + "_" + std::to_string(info.param.conversion) + "_" +
           driver::name(info.param.dir);
}

INSTANTIATE_TEST_SUITE_P(Vectors, EverySplit, ::testing::ValuesIn(all_cases()), case_name);

// Decoder states carried across a split: a GB section opened in one chunk
// must still be open in the next, and a pending lead byte or '~' at the end
// of a chunk must wait for its partner instead of being lost.
TEST(EverySplitHz, SectionAndEscapesSurviveEverySplit) {
    const std::string_view text = "A\xB0\xA1~{0!0\"~}B~~D\r\n~{0!\n0!~\nZ~{~\n0!"sv;
    for (std::uint32_t n : {16u, 17u}) {
        driver::Caller caller(Direction::ToUtf8, n, '?');
        for (std::int32_t initial : {0, 3}) {
            const driver::Outcome whole = caller.one_call(text, initial);
            ASSERT_TRUE(whole.violation.empty()) << whole.violation;
            for (std::int64_t split = 0; split <= static_cast<std::int64_t>(text.size()); ++split)
                for (std::int32_t room = 1; room <= static_cast<std::int32_t>(whole.output.size()); ++room) {
                    driver::Outcome streamed;
                    streamed.state = initial;
                    std::int64_t pos = caller.drain(text, 0, split, room, streamed, true);
                    caller.drain(text, pos, static_cast<std::int64_t>(text.size()), room, streamed, true);
                    const std::string diff = driver::compare(Direction::ToUtf8, text, streamed, whole);
                    ASSERT_TRUE(diff.empty()) << diff << " (number " << n << ", state " << initial
                                              << ", split " << split << ", room " << room << ")";
                }
        }
    }
}

} // namespace
