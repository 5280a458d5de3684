// The encoder's kernels against the scalar core on texts shaped to reach
// their vector steps: long runs of CJK and of 7-bit bytes, every malformed
// or unusual form at every offset of a 32-byte block, code points of every
// slot of the reverse indexes (null slots included), and calls with every
// small room.  The kernel under test must give, call after call, the
// scalar core's result, counts and destination bytes (those beyond the
// written ones too).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kernel_calls.h"
#include "utf8_build.h"

namespace {

using namespace std::string_view_literals;
using kernels::Direction;

constexpr std::uint32_t kNumbers[] = {4, 16, 20};
constexpr char kFill = '\xA5';

struct Call {
    std::int32_t result, consumed, written;
    std::string dst;
};

// The source in an allocation of its exact size, so that AddressSanitizer
// builds catch a read past its end.
Call encode(cjk::Kernel kernel, std::uint32_t conversion, std::string_view src, std::int32_t room) {
    const std::vector<char> source(src.begin(), src.end());
    Call c{0, static_cast<std::int32_t>(src.size()), room,
           std::string(static_cast<std::size_t>(room) + 8, kFill)};
    std::int32_t state = 0;
    c.result = kernels::call(Direction::FromUtf8, kernel, conversion, source.data(), &c.consumed,
                             c.dst.data(), &c.written, &state, '?');
    return c;
}

// Calls with `room` bytes each until the text is used up or a call
// converts nothing; the kernel must match the scalar core call by call.
void expect_kernels_like_scalar(std::uint32_t conversion, std::string_view text, std::int32_t room) {
    const cjk::Kernel kernel = kernels::kernel_under_test();
    std::size_t pos = 0;
    for (int calls = 0; pos < text.size(); ++calls) {
        const std::string_view rest = text.substr(pos);
        const Call want = encode(cjk::Kernel::scalar, conversion, rest, room);
        const Call got = encode(kernel, conversion, rest, room);
        ASSERT_TRUE(got.result == want.result && got.consumed == want.consumed &&
                    got.written == want.written && got.dst == want.dst)
            << "number " << conversion << ", room " << room << ", call " << calls
            << " at source offset " << pos << ": consumed " << got.consumed << " for "
            << want.consumed << ", wrote " << got.written << " for " << want.written;
        if (want.result != 0)
            break;
        pos += static_cast<std::size_t>(want.consumed);
    }
}

void expect_kernels_like_scalar(std::string_view text) {
    for (std::uint32_t conversion : kNumbers) {
        SCOPED_TRACE(testing::Message() << "number " << conversion);
        expect_kernels_like_scalar(conversion, text, 1 << 16);
    }
}

// Hanzi common to the three encodings (hangul for UHC), n of them.
std::string cjk_run(std::size_t n, std::uint32_t first = 0x4E00) {
    std::string run;
    for (std::size_t i = 0; i < n; ++i)
        run += utf8(first + static_cast<std::uint32_t>(i * 7 % 0x400));
    return run;
}

std::string ascii_run(std::size_t n) {
    std::string run;
    for (std::size_t i = 0; i < n; ++i)
        run += static_cast<char>('a' + i % 26);
    return run;
}

// What a vector step must stop in front of, or take exactly as the steps
// do: each with what the core makes of it.
constexpr std::string_view kUnusualForms[] = {
    "\x80"sv,                     // a continuation byte alone: the call ends
    "\xBF"sv,                     // the same, the highest one
    "\xFE"sv, "\xFF"sv,           // bytes that begin nothing
    "\xC3"sv,                     // a lead byte followed by a 7-bit byte
    "\xE4\xB8"sv,                 // a three-byte form missing its last byte
    "\xE4\x41\x41"sv,             // 7-bit following bytes, folded anyway
    "\xC3\x41"sv,                 // the same for two bytes
    "\xE4\xB8\x80\x80"sv,         // one continuation byte too many
    "\xC0\x80"sv, "\xC1\x81"sv,   // overlong forms of 7-bit values
    "\xE0\x80\x80"sv,             // overlong form of U+0000
    "\xE0\x81\x81"sv,             // overlong form of 'A' in three bytes
    "\xE0\xA0\x80"sv,             // U+0800, the first three-byte value
    "\xE0\x9F\xBF"sv,             // overlong form of U+07FF
    "\xC2\x80"sv, "\xDF\xBF"sv,   // the ends of the two-byte range
    "\xED\xA0\x80"sv,             // a surrogate
    "\xED\xBF\xBF"sv,             // the last surrogate
    "\xEF\xBF\xBF"sv,             // U+FFFF
    "\xEA\xB0\x80"sv,             // U+AC00: hangul, no code in GB 2312 or Big5
    "\xE2\x82\xAC"sv,             // U+20AC: a symbol some encodings lack
    "\xF0\x9F\x98\x80"sv,         // four bytes
    "\xF0\x9F\x98"sv,             // four bytes missing the last: no three-byte form
    "\xF7\xBF"sv,                 // the same missing two, the highest four-byte lead
    "\xF4\x8F\xBF\xBF"sv,         // the last four-byte code point
    "\xF8\x88\x80\x80\x80"sv,     // five bytes
    "\xFC\x84\x80\x80\x80\x80"sv, // six bytes
    "\xC4\x80"sv,                 // U+0100: no code anywhere
};

TEST(EncoderKernels, LongRunsOfCjkAndOfAscii) {
    for (std::size_t n : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 100u, 1000u}) {
        SCOPED_TRACE(testing::Message() << "run of " << n);
        expect_kernels_like_scalar(cjk_run(n));
        expect_kernels_like_scalar(cjk_run(n, 0xAC00));
        expect_kernels_like_scalar(ascii_run(n * 3));
        std::string words; // hangul words between spaces, as in Korean text
        for (std::size_t i = 0; i < n; ++i)
            words += cjk_run(1 + i % 4, 0xAC00) + " ";
        expect_kernels_like_scalar(words);
    }
}

// Each form behind every stretch of 0 to 70 bytes (CJK then 7-bit bytes,
// and the other way round), so that it falls on every offset of a 32- or
// 64-byte read and of the 48 bytes that hold sixteen characters, with CJK
// after it.
TEST(EncoderKernels, UnusualFormsAtEveryOffsetOfABlock) {
    for (std::string_view form : kUnusualForms) {
        SCOPED_TRACE(testing::Message() << "form of " << form.size() << " bytes, first 0x"
                                        << std::hex << (static_cast<unsigned>(form[0]) & 0xFF));
        for (std::size_t offset = 0; offset <= 70; ++offset) {
            const std::string after = cjk_run(20) + "x" + cjk_run(20);
            expect_kernels_like_scalar(cjk_run(offset / 3) + ascii_run(offset % 3) +
                                       std::string(form) + after);
            expect_kernels_like_scalar(ascii_run(offset % 3) + cjk_run(offset / 3) +
                                       std::string(form) + after);
            // The same form twice in a row, then right at the end.
            expect_kernels_like_scalar(cjk_run(offset / 3) + std::string(form) +
                                       std::string(form) + after + std::string(form));
        }
    }
}

// Well-formed one-, two- and three-byte forms in random order, short runs
// of one length and long ones, so that the vector steps meet every mix of
// lengths at every position: 7-bit bytes (a few of them as overlong
// forms), two- and three-byte code points of every range (surrogates and
// overlong three-byte forms too), with and without a code.
TEST(EncoderKernels, WellFormedMixesOfEveryLength) {
    std::mt19937 rng(20240613);
    const auto any_form = [&](std::string& text) {
        switch (rng() % 8) {
        case 0:
        case 1:
            text += static_cast<char>(rng() % 0x80);
            break;
        case 2: // overlong forms of 7-bit values, two and three bytes long
            text += rng() % 2 ? std::string{static_cast<char>(0xC0 | (rng() & 1)),
                                            static_cast<char>(0x80 | (rng() & 0x3F))}
                              : std::string{'\xE0', static_cast<char>(0x80 | (rng() & 0x1F)),
                                            static_cast<char>(0x80 | (rng() & 0x3F))};
            break;
        case 3:
            text += utf8(0x80 + rng() % 0x780);
            break;
        case 4: // three-byte forms of any value, overlong ones included
            text += std::string{static_cast<char>(0xE0 | (rng() & 0x0F)),
                                static_cast<char>(0x80 | (rng() & 0x3F)),
                                static_cast<char>(0x80 | (rng() & 0x3F))};
            break;
        default:
            text += utf8(rng() % 2 ? 0x4E00 + rng() % 0x5200 : 0xAC00 + rng() % 11172);
            break;
        }
    };
    for (int round = 0; round < 40; ++round) {
        std::string text;
        while (text.size() < 600) {
            const std::size_t run = rng() % 3 == 0 ? 1 + rng() % 40 : 1 + rng() % 4;
            if (rng() % 2) {
                text += cjk_run(run, rng() % 2 ? 0x4E00 : 0xAC00);
            } else {
                for (std::size_t i = 0; i < run; ++i)
                    any_form(text);
            }
        }
        SCOPED_TRACE(testing::Message() << "round " << round);
        expect_kernels_like_scalar(text);
        for (std::uint32_t conversion : kNumbers)
            expect_kernels_like_scalar(conversion, text, 1 + static_cast<std::int32_t>(rng() % 70));
    }
}

// Runs of code points from every slot of the indexes: slots with a page,
// null slots, the surrogates' slots; in slot 0 only values from 0x80 on.
TEST(EncoderKernels, CodePointsOfEverySlot) {
    for (std::uint32_t slot = 0; slot < 256; ++slot) {
        std::string text;
        for (std::uint32_t low = slot == 0 ? 0x80 : 0; low < 256; low += 5)
            text += utf8(slot << 8 | low);
        text += cjk_run(10);
        SCOPED_TRACE(testing::Message() << "slot " << std::hex << slot);
        expect_kernels_like_scalar(text);
    }
}

// Every room from 1 to 40 bytes: the vector steps stop in front of a
// character that might not fit, and one byte of room before a character
// with a code ends the call.
TEST(EncoderKernels, SmallRooms) {
    const std::string texts[] = {
        cjk_run(50),
        ascii_run(5) + cjk_run(30) + "\xC4\x80" + cjk_run(30) + "\xED\xA0\x80" + ascii_run(70),
        cjk_run(9) + "\xEA\xB0\x80\xEA\xB0\x81" + cjk_run(40),
    };
    for (const std::string& text : texts)
        for (std::uint32_t conversion : kNumbers)
            for (std::int32_t room = 1; room <= 40; ++room) {
                SCOPED_TRACE(testing::Message() << "number " << conversion << " room " << room);
                expect_kernels_like_scalar(conversion, text, room);
            }
}

// A source that ends inside a form, at each length of the source: the
// kernels never read past its end (AddressSanitizer builds would tell) and
// leave the cut form for the caller.
TEST(EncoderKernels, SourceCutAtEveryLength) {
    const std::string text = cjk_run(20) + "\xC3\xA9" + ascii_run(9) + cjk_run(20, 0xAC00);
    for (std::size_t length = 0; length <= text.size(); ++length)
        expect_kernels_like_scalar(std::string_view(text).substr(0, length));
}

} // namespace
