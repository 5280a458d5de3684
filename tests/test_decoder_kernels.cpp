// The block kernels of the decoder against the scalar core, on texts shaped
// to reach the edges of their blocks: each text of the table below is put
// behind every number of 7-bit bytes from 0 to 70, so that every character
// of it falls on every offset of a 32- and a 64-byte block, and converted in
// calls of several rooms.  Every call of the kernel under test must give
// exactly the scalar core's result, counts, state word and destination
// bytes (the bytes beyond those written included); the source ends at a
// guard page, so a kernel reading past the source count crashes the test.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "guarded_memory.h"
#include "kernel_calls.h"

namespace {

using namespace std::string_view_literals;
using cjk::Kernel;

struct Shape {
    const char* name;
    std::string text;
};

std::string repeat(std::string_view piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

// The shapes, each long enough to fill more than one block.
std::vector<Shape> shapes() {
    return {
        {"long run of pairs", repeat("\xB0\xA1\xD2\xBB"sv, 40)},
        {"pairs with single spaces between", repeat("\xB0\xA1\xB3\xAA \xB4\xD9 "sv, 20)},
        {"runs of odd length (7-bit second bytes)", repeat("\xA4\x40\xA4\xA1\xA5\x7E\xA4"sv, 20)},
        {"second byte below 0x40 or 0xFF", repeat("\xB0\x30\xB0\xA1\xB0\n\xB0\xFF"sv, 20)},
        {"unmapped pairs", repeat("\x81\x40\xB0\xA1\xFE\xFE\xB0\xA1\xFE\x40"sv, 16)},
        {"stray 0x80 and 0xFF", repeat("\xB0\xA1\x80\xB0\xA1\xFF\xFF\x80 "sv, 20)},
        {"two-byte code points", repeat("\xA1\xA4\xA6\xA1\xB0\xA1\xA7\xA1"sv, 20)},
        {"a lead in every position", repeat("a\xB0\xA1"sv, 50)},
        // A 7-bit byte, NUL among them, just before a pair that begins one
        // byte later: both go out of one two-byte slot of the block.
        {"NUL and 7-bit bytes before pairs", repeat("\x00\xB0\xA1\x00\x00\xB0\xA1\x7F\xB0\xA1 \xA1\xA4\x00\xB0"sv, 20)},
        {"'~' everywhere", repeat("\xB0~~~\xB0\xA1~{0!~}~\n~x"sv, 20)},
        {"short GB sections", repeat("~{0!0\"~}, ~{0!~}\n"sv, 20)},
        // Fifteen pairs fill 45 bytes of a 48-byte room: the bytes between
        // two sections then meet the end of the destination.
        {"sections closed for a few bytes", repeat(repeat("0!"sv, 15) + "~}abc~{", 8) +
                                                repeat(repeat("0!"sv, 15) + "~}ab~{", 8) +
                                                repeat(repeat("0!"sv, 15) + "~\n", 8)},
        {"GB section with line ends", "~{" + repeat("0!0\"1#"sv, 20) + "\n" + repeat("0!\r"sv, 20)},
        {"GB section edge pairs", "~{" + repeat("\x7F!0\x7F\x00!~~~x~\x7E\xFE~"sv, 12)},
        {"cut pair at the end", repeat("\xB0\xA1 "sv, 30) + "\xB0"},
        // For the baseline's windows of character starts (Korean's): words
        // between spaces, so that a lead falls on a window's last byte; odd
        // runs whose last lead takes a 7-bit second byte (a pair in UHC and
        // Big5, none in GBK); a pair without a character amid good ones;
        // two-byte forms, which move the characters after them.
        {"Korean words between spaces", repeat("\xB0\xA1\xB3\xAA \xC7\xD1 \x81\x41\xB1\xDB\xB0\xA1 "sv, 12)},
        {"odd runs before a 7-bit second byte", repeat("\xB0\xA1\x81\x41\xB0\xA1\xB0\x5A\n\x81"sv, 14) + "a"},
        {"a pair without a character amid good ones", repeat("\xB0\xA1 \xB0\xA1\xB0\xA1\xC9\x41\xB0\xA1 x"sv, 12)},
        {"two-byte forms among pairs", repeat("\xB0\xA1 \xA1\xA4\xB0\xA1\xA8\xA1 \xB0\xA1\xB0\xA1"sv, 12)},
    };
}

struct Call {
    std::int32_t result, src_len, dst_len, state;
    std::string dst;
};

// One call over `src` (at a guard page) with `room` bytes, the destination
// filled with a canary byte.
Call call(Kernel kernel, std::uint32_t conversion, const char* src, std::int32_t src_len,
          std::int32_t room, std::int32_t state, char sub) {
    Call c{0, src_len, room, state, std::string(static_cast<std::size_t>(room) + 16, '\xA5')};
    c.result = kernels::call(kernels::Direction::ToUtf8, kernel, conversion, src, &c.src_len,
                             c.dst.data(), &c.dst_len, &c.state, sub);
    return c;
}

// Converts the whole text call after call with `room`, each call of the
// kernel checked against the scalar core's; returns the first difference.
std::string compare(Kernel kernel, std::uint32_t conversion, std::string_view text,
                    std::int32_t state, std::int32_t room, char sub) {
    static GuardedMemory memory(4);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char* src = memory.place(text.substr(pos));
        const auto count = static_cast<std::int32_t>(text.size() - pos);
        const Call want = call(Kernel::scalar, conversion, src, count, room, state, sub);
        const Call got = call(kernel, conversion, src, count, room, state, sub);
        if (got.result != want.result || got.src_len != want.src_len ||
            got.dst_len != want.dst_len || got.state != want.state || got.dst != want.dst)
            return "differs at source offset " + std::to_string(pos);
        if (want.result != 0)
            break;
        pos += static_cast<std::size_t>(want.src_len);
        state = want.state;
    }
    return {};
}

struct CallSetup {
    std::uint32_t conversion;
    std::int32_t state;
    char sub;
};

// HZ on (16) in plain text and in a GB section, HZ off (4, 6) in plain text
// and, as only a caller can bring it, in a GB section; a substitute byte
// with the high bit set too.
constexpr CallSetup kSetups[] = {{16, 0, '?'}, {16, 3, '?'},       {4, 0, '?'},
                             {6, 0, '\xA5'}, {4, 3, '\x1A'}, {16, 0, '\xFF'}};

// Rooms around the blocks' worst cases (16 or 32 pairs of 3 bytes) and
// one with room for everything.
constexpr std::int32_t kRooms[] = {47, 48, 49, 95, 96, 97, 1 << 14};

TEST(DecoderKernels, ShapedTextsAtEveryOffsetGoLikeTheScalarCore) {
    const Kernel kernel = kernels::kernel_under_test();
    for (const Shape& shape : shapes())
        for (const CallSetup& setup : kSetups)
            for (std::size_t offset = 0; offset <= 70; ++offset) {
                const std::string text = std::string(offset, 'a') + shape.text;
                for (std::int32_t room : kRooms) {
                    const std::string diff =
                        compare(kernel, setup.conversion, text, setup.state, room, setup.sub);
                    ASSERT_TRUE(diff.empty())
                        << shape.name << ", number " << setup.conversion << ", state "
                        << setup.state << ", offset " << offset << ", room " << room << ": "
                        << diff;
                }
            }
}

// Every source length from 0 to 200 of one mixed text, so that the end of the
// source (and a pair cut by it) falls on every offset of a block.
TEST(DecoderKernels, EverySourceLengthGoesLikeTheScalarCore) {
    const std::string text =
        repeat("\xB0\xA1\xB3\xAA \xA4\x40~\x80\xB0\xA1\xB0\xA1\xB0\xA1 ab\xFF\xB0"sv, 12);
    for (const CallSetup& setup : kSetups)
        for (std::size_t length = 0; length <= 200; ++length) {
            const std::string diff = compare(kernels::kernel_under_test(), setup.conversion,
                                             text.substr(0, length), setup.state, 1 << 14,
                                             setup.sub);
            ASSERT_TRUE(diff.empty()) << "number " << setup.conversion << ", length " << length
                                      << ": " << diff;
        }
}

} // namespace
