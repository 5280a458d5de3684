// wrapper_to_utf8's dispatch, seen from a recording fake of the platform
// library: unclaimed numbers reach convert_to_utf8 with every argument as
// received and its result comes back unchanged; claimed numbers never do.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "cjkcodeshims.h"
#include "fake_platform.h"

namespace {

// Each test calls wrapper_to_utf8 directly and then reads what the fake recorded for the two
// conversion directions. The fake's state is global, so it is reset before and after each test;
// within a test its call counts keep growing. The fixture's buffers, lengths and state word are
// passed by address, which lets a test check both the pointers handed on and the values left
// behind.
class Dispatch : public testing::Test {
protected:
    void SetUp() override { fake_platform::reset(); }
    void TearDown() override { fake_platform::reset(); }

    char src[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    char dst[8] = {};
    // The two lengths differ from each other and from the array size of 8, so swapped or
    // recomputed lengths would show.
    std::int32_t src_len = 5;
    std::int32_t dst_len = 7;
    std::int32_t state = 0x3C;
};

TEST_F(Dispatch, UnclaimedNumbersReachThePlatformUntouched) {
    // Besides both ends of the 32-bit range, this takes the direct neighbours of the claimed
    // numbers: 3, 5 and 7 around 4 and 6, 15 and 19 around 16 to 18, 19 and 21 around 20.
    const std::uint32_t unclaimed[] = {0, 1, 2, 3, 5, 7, 15, 19, 21, 255, 0xFFFFFFFF};
    // The last two are negative where char is signed, so a changed sign or width on the way would
    // show.
    const char substitutes[] = {'\0', '?', '\x1A', '\x80', '\xFF'};
    const std::int32_t results[] = {0x5A5A, 0, -1, 1, std::numeric_limits<std::int32_t>::min()};
    int calls = 0;
    for (std::uint32_t conversion : unclaimed)
        for (char substitute : substitutes)
            for (std::int32_t result : results) {
                SCOPED_TRACE(testing::Message() << "number " << conversion << ", substitute "
                                                << int(static_cast<unsigned char>(substitute))
                                                << ", result " << result);
                fake_platform::set_result(result);
                EXPECT_EQ(wrapper_to_utf8(conversion, src, &src_len, dst, &dst_len, &state,
                                          substitute),
                          result);
                const fake_platform::Call& call = fake_platform::to_utf8();
                // No reset happens between rounds, so the count must rise by exactly one each
                // time, up to 11 * 5 * 5 = 275.
                EXPECT_EQ(call.count, ++calls);
                fake_platform::expect_arguments(call, conversion, src, &src_len, dst, &dst_len, &state,
                                                 substitute);
                // The fake writes nothing, so whatever changed was the wrapper.
                EXPECT_EQ(src_len, 5);
                EXPECT_EQ(dst_len, 7);
                EXPECT_EQ(state, 0x3C);
                EXPECT_EQ(dst[0], '\0');
            }
    EXPECT_EQ(fake_platform::from_utf8().count, 0);
}

TEST_F(Dispatch, ClaimedNumbersNeverReachThePlatform) {
    for (std::uint32_t conversion : {4u, 6u, 16u, 17u, 18u, 20u}) {
        SCOPED_TRACE(testing::Message() << "number " << conversion);
        // Fresh lengths each round, since the call may overwrite them: one input byte, 'A', and
        // room for eight.
        std::int32_t in = 1, out = 8, word = 0;
        const std::int32_t result = wrapper_to_utf8(conversion, src, &in, dst, &out, &word, '?');
        EXPECT_EQ(fake_platform::to_utf8().count, 0);
        EXPECT_EQ(fake_platform::from_utf8().count, 0);
        // The decoder's own result, never the fake's distinctive one.
        if (conversion == 18) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(in, 1);
            EXPECT_EQ(out, 8);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(in, 1);
            EXPECT_EQ(out, 1);
            EXPECT_EQ(dst[0], 'A');
        }
    }
}

} // namespace
