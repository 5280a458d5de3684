// What wrapper_from_utf8 does with each conversion number, seen through a
// recording fake of the platform library: unclaimed numbers reach it with
// all seven arguments untouched, 18 touches nothing, and the claimed
// numbers neither reach it nor use the state word.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "cjkcodeshims.h"
#include "fake_platform.h"
#include "guarded_memory.h"

namespace {

class WrapperFromUtf8 : public testing::Test {
protected:
    void SetUp() override { fake_platform::reset(); }
    void TearDown() override { EXPECT_EQ(fake_platform::to_utf8().count, 0); }
};

TEST_F(WrapperFromUtf8, UnclaimedNumbersReachThePlatformUntouched) {
    const char src[] = "\xE4\xB8\x80";
    char dst[8];
    for (std::uint32_t conversion : {0u, 5u, 19u, 21u, 0xFFFFFFFFu})
        for (char substitute : {'\0', '\xFF', '?'})
            for (std::int32_t platform_result : {0, -1, 0x5A5A}) {
                SCOPED_TRACE(testing::Message() << conversion << ' ' << int{substitute} << ' '
                                                << platform_result);
                fake_platform::reset();
                fake_platform::set_result(platform_result);
                std::int32_t src_len = 3;
                std::int32_t dst_len = 8;
                std::int32_t state = 7;
                std::memset(dst, 0x55, sizeof dst);

                EXPECT_EQ(wrapper_from_utf8(conversion, src, &src_len, dst, &dst_len, &state,
                                            substitute),
                          platform_result);

                const fake_platform::Call& call = fake_platform::from_utf8();
                EXPECT_EQ(call.count, 1);
                fake_platform::expect_arguments(call, conversion, src, &src_len, dst, &dst_len, &state,
                                                 substitute);
                // The fake writes nothing, so neither may the wrapper.
                EXPECT_EQ(src_len, 3);
                EXPECT_EQ(dst_len, 8);
                EXPECT_EQ(state, 7);
                for (char c : dst)
                    EXPECT_EQ(c, 0x55);
            }
}

TEST_F(WrapperFromUtf8, RefusedNumberTouchesNothing) {
    // Every pointer leads to memory that faults on any access.
    GuardedMemory page;
    auto* none = reinterpret_cast<std::int32_t*>(page.inaccessible());
    EXPECT_EQ(wrapper_from_utf8(18, page.inaccessible(), none, page.inaccessible(), none, none,
                                '?'),
              -1);
    EXPECT_EQ(fake_platform::from_utf8().count, 0);
}

TEST_F(WrapperFromUtf8, ClaimedNumbersNeverUseTheStateWordOrThePlatform) {
    GuardedMemory page;
    auto* no_state = reinterpret_cast<std::int32_t*>(page.inaccessible());
    for (std::uint32_t conversion : {4u, 6u, 16u, 17u, 20u}) {
        SCOPED_TRACE(conversion);
        // Converting, stopping early and refusing alike leave the state word
        // unread (a read would fault) ...
        for (const char* source : {"A", "A\xE4\xB8", "\x80"}) {
            std::int32_t src_len = static_cast<std::int32_t>(std::strlen(source));
            std::int32_t dst_len = 4;
            char dst[4];
            wrapper_from_utf8(conversion, source, &src_len, dst, &dst_len, no_state, '?');
        }
        // ... and whatever it holds, unwritten.
        for (std::int32_t held : {0, 3, 7, -1}) {
            std::int32_t state = held;
            std::int32_t src_len = 1;
            std::int32_t dst_len = 4;
            char dst[4];
            EXPECT_EQ(wrapper_from_utf8(conversion, "A", &src_len, dst, &dst_len, &state, '?'), 0);
            EXPECT_EQ(dst[0], 'A');
            EXPECT_EQ(state, held);
        }
    }
    EXPECT_EQ(fake_platform::from_utf8().count, 0);
}

} // namespace
