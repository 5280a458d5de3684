// A recording fake of the platform library, linked into tests in place of
// the stand-in: it proves which calls reach the platform, with which
// arguments, and that its result comes back unchanged.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

namespace fake_platform {

struct Call {
    int count = 0; // calls since the last reset
    std::uint32_t conversion = 0;
    const char* src = nullptr;
    std::int32_t* src_len = nullptr;
    char* dst = nullptr;
    std::int32_t* dst_len = nullptr;
    std::int32_t* state = nullptr;
    char substitute = 0;
};

// What the fake saw of convert_to_utf8 and convert_from_utf8.
Call& to_utf8();
Call& from_utf8();

// The result both fake functions return; distinctive by default so that a
// wrapper that invents its own result is caught.
void set_result(std::int32_t result);
void reset();

// Checks that `call` received exactly these seven arguments: the same
// pointers, not merely equal values.
inline void expect_arguments(const Call& call, std::uint32_t conversion, const char* src,
                             std::int32_t* src_len, char* dst, std::int32_t* dst_len,
                             std::int32_t* state, char substitute) {
    EXPECT_EQ(call.conversion, conversion);
    EXPECT_EQ(call.src, src);
    EXPECT_EQ(call.src_len, src_len);
    EXPECT_EQ(call.dst, dst);
    EXPECT_EQ(call.dst_len, dst_len);
    EXPECT_EQ(call.state, state);
    EXPECT_EQ(call.substitute, substitute);
}

} // namespace fake_platform
