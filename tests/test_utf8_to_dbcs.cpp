// Encoding out of UTF-8 through wrapper_from_utf8 for the claimed numbers:
// each case of the encoder, each way a call stops, streaming in pieces, and
// that nothing is read or written outside what the counts allow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cjkcodeshims.h"
#include "guarded_memory.h"
#include "vectors.h"

namespace {

constexpr std::int32_t kWholeSource = INT32_MIN; // available = every source byte
constexpr char kCanary = '\xCC';
constexpr std::int32_t kStateWord = 0x5EED;
constexpr std::uint32_t kClaimed[] = {4, 6, 16, 17, 20};

struct Outcome {
    std::int32_t result;
    std::int32_t consumed;
    std::int32_t written;
    std::string output;
};

// One call with canary bytes filling the room and beyond; checks what every
// call must keep: no byte touched past those written, the state word as it
// was, and on -1 both counts as they were passed in.
Outcome encode(std::uint32_t conversion, std::string_view source, std::int32_t available,
               std::int32_t room, char substitute = '?') {
    std::vector<char> dst(static_cast<std::size_t>(std::max(room, 0)) + 16, kCanary);
    std::int32_t src_len = available;
    std::int32_t dst_len = room;
    std::int32_t state = kStateWord;
    const std::int32_t result = wrapper_from_utf8(conversion, source.data(), &src_len, dst.data(),
                                                  &dst_len, &state, substitute);
    EXPECT_EQ(state, kStateWord);
    const std::int32_t written = result == 0 ? dst_len : 0;
    if (result != 0) {
        EXPECT_EQ(src_len, available);
        EXPECT_EQ(dst_len, room);
    }
    EXPECT_TRUE(std::all_of(dst.begin() + written, dst.end(), [](char c) { return c == kCanary; }))
        << "a byte past the " << written << " written was touched";
    return {result, src_len, dst_len, std::string(dst.data(), static_cast<std::size_t>(written))};
}

const std::string kNul(1, '\0');

struct Case {
    std::uint32_t conversion;
    std::string source;
    std::int32_t room;
    char substitute;
    std::int32_t result;
    std::int32_t consumed; // the source count on return (as passed in on -1)
    std::int32_t written;  // the destination count on return (as passed in on -1)
    std::string output;
    std::int32_t available = kWholeSource;
};

const std::string kU4E00 = "\xE4\xB8\x80";
const std::string kUAC00 = "\xEA\xB0\x80";

const Case kCases[] = {
    // conversion, source, room, substitute -> result, consumed, written, output [, available]
    // Plain bytes and two-byte codes in each encoding.
    {4, "AB", 8, '?', 0, 2, 2, "AB"},
    {4, kU4E00, 8, '?', 0, 3, 2, "\xA4\x40"},
    {16, kU4E00, 8, '?', 0, 3, 2, "\xD2\xBB"},
    {17, kU4E00, 8, '?', 0, 3, 2, "\xD2\xBB"},
    {6, kU4E00, 8, '?', 0, 3, 2, "\xEC\xE9"},
    {20, kU4E00, 8, '?', 0, 3, 2, "\xEC\xE9"},
    {6, kUAC00, 8, '?', 0, 3, 2, "\xB0\xA1"},
    {20, kUAC00, 8, '?', 0, 3, 2, "\xB0\xA1"},
    {6, "\xEA\xB0\x82", 8, '?', 0, 3, 2, "\x81\x41"}, // lead byte 0x81
    // Code points the index does not map: one substitute byte each.
    {4, kUAC00, 8, '?', 0, 3, 1, "?"},
    {16, kUAC00, 8, '?', 0, 3, 1, "?"},
    {17, kUAC00, 8, '?', 0, 3, 1, "?"},
    {4, "\xC4\x80", 8, '?', 0, 2, 1, "?"},
    {4, "\xED\xA0\x80", 8, '?', 0, 3, 1, "?"}, // the surrogate U+D800
    {4, "\xF0\x9F\x98\x80", 8, '?', 0, 4, 1, "?"},
    {4, "\xF8\x88\x80\x80\x80" "B", 8, '?', 0, 6, 2, "?B"},
    {4, "\xFC\x84\x80\x80\x80\x80" "B", 8, '?', 0, 7, 2, "?B"},
    // HZ is for decoding only: no escapes, and '~' is a plain byte.
    {16, "A" + kU4E00 + "~B", 8, '?', 0, 6, 5, "A\xD2\xBB~B"},
    {17, "~{" + kU4E00, 8, '?', 0, 5, 4, "~{\xD2\xBB"},
    // Room: a two-byte code never goes into one byte, a substitute does.
    {4, kU4E00, 1, '?', -1, 3, 1, ""},
    {4, "A" + kU4E00, 2, '?', 0, 1, 1, "A"},
    {4, "A" + kU4E00, 3, '?', 0, 4, 3, "A\xA4\x40"},
    {4, "\xC4\x80", 1, '?', 0, 2, 1, "?"},
    {4, kUAC00, 1, '?', 0, 3, 1, "?"},
    {4, "A\xC4\x80" + kU4E00, 2, '?', 0, 3, 2, "A?"},
    {4, "\xF0\x9F\x98\x80" "A", 1, '?', 0, 4, 1, "?"},
    {4, "ABC", 2, '?', 0, 2, 2, "AB"},
    {4, "\xC1\x81" + kU4E00, 1, '?', 0, 2, 1, "A"}, // an overlong 'A' needs no lookup
    // A sequence the source does not hold whole is left for the next call.
    {4, "\xE4\xB8", 8, '?', -1, 2, 8, ""},
    {4, "A\xE4\xB8", 8, '?', 0, 1, 1, "A"},
    {4, "\xC3", 8, '?', -1, 1, 8, ""},
    {4, "A\xF0\x9F\x98", 8, '?', 0, 1, 1, "A"},
    {4, "\xF8\x88\x80\x80", 8, '?', -1, 4, 8, ""},
    {4, "\xFC\x84\x80\x80\x80", 8, '?', -1, 5, 8, ""},
    {4, "AB" + kU4E00, 8, '?', 0, 2, 2, "AB", 3},
    {4, "ABD", 8, '?', 0, 2, 2, "AB", 2},
    {4, kU4E00, 8, '?', -1, 2, 8, "", 2},
    // A byte that begins no sequence ends the call in front of it.
    {4, "\x80" "A", 8, '?', -1, 2, 8, ""},
    {4, "\xBF" "A", 8, '?', -1, 2, 8, ""},
    {4, "\xFE" "A", 8, '?', -1, 2, 8, ""},
    {4, "\xFF" "A", 8, '?', -1, 2, 8, ""},
    {4, "A\x80" "B", 8, '?', 0, 1, 1, "A"},
    {4, "\xC4\x80\x80", 8, '?', 0, 2, 1, "?"},
    // Overlong forms carry their value.
    {4, "\xC1\x81", 8, '?', 0, 2, 1, "A"},
    {4, "\xE0\x81\x81", 8, '?', 0, 3, 1, "A"},
    {4, "\xE0\x80\x80", 8, '?', 0, 3, 1, kNul},
    {4, "\xF0\x84\xB8\x80", 8, '?', 0, 4, 2, "\xA4\x40"},
    // Bad following bytes are folded in and the result looked up.
    {4, "\xC3\x41", 8, '?', 0, 2, 1, "?"},
    {4, std::string("\xC0\x00", 2), 8, '?', 0, 2, 1, "?"},
    {4, "\xE4\x41\x41", 8, '?', 0, 3, 2, "\xA1\x42"},
    {16, "\xE4\x41\x41", 8, '?', 0, 3, 2, "\xA1\xA2"},
    {17, "\xE4\x41\x41", 8, '?', 0, 3, 2, "\xA1\xA2"},
    {6, "\xE4\x41\x41", 8, '?', 0, 3, 2, "\xA1\xA2"},
    {20, "\xE4\x41\x41", 8, '?', 0, 3, 2, "\xA1\xA2"},
    // The substitute byte is written as it comes.
    {4, "\xF0\x90\x80\x80", 8, '\0', 0, 4, 1, kNul},
    {4, "\xC4\x80", 8, '\xA1', 0, 2, 1, "\xA1"},
    {16, "A\xC4\x80" "B", 8, '\xFF', 0, 4, 3, "A\xFF" "B"},
    // Counts of 0 or less: nothing happens.
    {4, "A", 8, '?', -1, 0, 8, "", 0},
    {4, "A", 8, '?', -1, -3, 8, "", -3},
    {4, "A", 0, '?', -1, 1, 0, ""},
    {4, "A", -1, '?', -1, 1, -1, ""},
};

TEST(Utf8ToDbcs, Cases) {
    for (const Case& c : kCases) {
        const std::int32_t available =
            c.available == kWholeSource ? static_cast<std::int32_t>(c.source.size()) : c.available;
        SCOPED_TRACE(testing::Message() << "number " << c.conversion << " source "
                                        << testing::PrintToString(c.source) << " available "
                                        << available << " room " << c.room);
        const Outcome got = encode(c.conversion, c.source, available, c.room, c.substitute);
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.consumed, c.consumed);
        EXPECT_EQ(got.written, c.written);
        EXPECT_EQ(got.output, c.output);
    }
}

// The same cases where they convert their whole source, inside a longer
// text: behind 0-70 ASCII bytes and before hanzi and ASCII, so that each
// kernel's vector steps meet every case at every offset of their reads.
// What surrounds the case converts alone, so the output is the case's
// between the surroundings' own.
TEST(Utf8ToDbcs, CasesInsideLongerText) {
    const auto code_of_4e00 = [](std::uint32_t conversion) -> std::string {
        return conversion == 4 ? "\xA4\x40" : conversion == 6 || conversion == 20 ? "\xEC\xE9" : "\xD2\xBB";
    };
    for (const Case& c : kCases) {
        if (c.result != 0 || c.available != kWholeSource ||
            c.consumed != static_cast<std::int32_t>(c.source.size()))
            continue;
        std::string after, after_encoded;
        for (int i = 0; i < 20; ++i) {
            after += kU4E00;
            after_encoded += code_of_4e00(c.conversion);
        }
        after += std::string(40, 'z');
        after_encoded += std::string(40, 'z');
        for (std::size_t ascii = 0; ascii <= 70; ++ascii) {
            const std::string before(ascii, 'a');
            const std::string text = before + c.source + after;
            SCOPED_TRACE(testing::Message() << "number " << c.conversion << " source "
                                            << testing::PrintToString(c.source) << " behind "
                                            << ascii << " ASCII bytes");
            const auto room = static_cast<std::int32_t>(before.size() + after_encoded.size()) + c.room;
            const Outcome got = encode(c.conversion, text, static_cast<std::int32_t>(text.size()),
                                       room, c.substitute);
            ASSERT_EQ(got.result, 0);
            EXPECT_EQ(got.consumed, static_cast<std::int32_t>(text.size()));
            EXPECT_EQ(got.output, before + c.output + after_encoded);
        }
    }
}

// Calls again and again from where the last call stopped, offering at most
// `window` source bytes and `room` destination bytes each time.
std::string encode_in_pieces(std::uint32_t conversion, std::string_view source, std::int32_t window,
                             std::int32_t room) {
    std::string output;
    std::size_t done = 0;
    while (done < source.size()) {
        const std::int32_t available =
            std::min(window, static_cast<std::int32_t>(source.size() - done));
        const Outcome got = encode(conversion, source.substr(done), available, room);
        if (got.result != 0) {
            ADD_FAILURE() << "stuck at source byte " << done << " with room " << room;
            break;
        }
        done += static_cast<std::size_t>(got.consumed);
        output += got.output;
    }
    return output;
}

struct Streamed {
    std::uint32_t conversion;
    std::string output;
};

// 'A' U+4E00 U+1F600 'B' U+AC00 U+00E9 U+3001, an overlong 'A', 'Z'.
const std::string kStreamSource = "A\xE4\xB8\x80\xF0\x9F\x98\x80" "B\xEA\xB0\x80\xC3\xA9\xE3\x80\x81\xC1\x81Z";
const Streamed kStreamed[] = {
    {4, "\x41\xA4\x40\x3F\x42\x3F\x3F\xA1\x42\x41\x5A"},
    {16, "\x41\xD2\xBB\x3F\x42\x3F\xA8\xA6\xA1\xA2\x41\x5A"},
    {17, "\x41\xD2\xBB\x3F\x42\x3F\xA8\xA6\xA1\xA2\x41\x5A"},
    {6, "\x41\xEC\xE9\x3F\x42\xB0\xA1\x3F\xA1\xA2\x41\x5A"},
    {20, "\x41\xEC\xE9\x3F\x42\xB0\xA1\x3F\xA1\xA2\x41\x5A"},
};

TEST(Utf8ToDbcs, StreamingGivesTheSameBytesWithAnyRoomFromTwo) {
    ASSERT_EQ(kStreamSource.size(), 20u);
    const auto whole = static_cast<std::int32_t>(kStreamSource.size());
    for (const Streamed& s : kStreamed) {
        SCOPED_TRACE(s.conversion);
        const Outcome once = encode(s.conversion, kStreamSource, whole, 64);
        EXPECT_EQ(once.result, 0);
        EXPECT_EQ(once.consumed, whole);
        EXPECT_EQ(once.output, s.output);
        for (std::int32_t room = 2; room <= static_cast<std::int32_t>(s.output.size()) + 1; ++room)
            EXPECT_EQ(encode_in_pieces(s.conversion, kStreamSource, whole, room), s.output)
                << "room " << room;
    }
}

TEST(Utf8ToDbcs, StreamingWithOneByteOfRoomStopsAtTheTwoByteCode) {
    const auto whole = static_cast<std::int32_t>(kStreamSource.size());
    for (std::uint32_t conversion : kClaimed) {
        SCOPED_TRACE(conversion);
        const Outcome first = encode(conversion, kStreamSource, whole, 1);
        EXPECT_EQ(first.result, 0);
        EXPECT_EQ(first.consumed, 1);
        EXPECT_EQ(first.output, "A");
        const Outcome second = encode(conversion, std::string_view(kStreamSource).substr(1),
                                      whole - 1, 1);
        EXPECT_EQ(second.result, -1); // counts kept: checked by encode()
    }
}

TEST(Utf8ToDbcs, VectorsInPiecesGiveTheLegacyBytes) {
    for (const TestVector& v : kTestVectors) {
        if (!v.encodes_back)
            continue;
        SCOPED_TRACE(v.name);
        const auto whole = static_cast<std::int32_t>(v.utf8.size());
        for (std::int32_t window : {3, 4, 5, 7, whole})
            for (std::int32_t room : {2, 3, 5, 8, static_cast<std::int32_t>(v.legacy.size())})
                EXPECT_EQ(encode_in_pieces(v.conversion, v.utf8, window, room), v.legacy)
                    << "window " << window << " room " << room;
    }
}

// The source ends on the last readable byte of a page: reading one byte at
// or past the count would fault.
TEST(Utf8ToDbcsBounds, NoSourceByteAtOrPastTheCountIsRead) {
    const struct {
        std::string source;
        std::int32_t consumed; // 0: the call returns -1
        std::string output;
    } cases[] = {
        {"AB", 2, "AB"},
        {"A\xE4\xB8\x80", 4, "A\xA4\x40"},
        {"A\xFC\x84\x80\x80\x80\x80", 7, "A?"},
        {"A\xC3", 1, "A"},
        {"A\xE4\xB8", 1, "A"},
        {"A\xF0\x9F\x98", 1, "A"},
        {"A\xF8\x88\x80\x80", 1, "A"},
        {"A\xFC\x84\x80\x80\x80", 1, "A"},
        {"\xFC\x84\x80\x80\x80", 0, ""},
        {"A\x80", 1, "A"},
    };
    GuardedMemory page;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.source));
        const char* src = page.place(c.source);
        const auto available = static_cast<std::int32_t>(c.source.size());
        char dst[16];
        std::int32_t src_len = available;
        std::int32_t dst_len = sizeof dst;
        std::int32_t state = kStateWord;
        const std::int32_t result = wrapper_from_utf8(4, src, &src_len, dst, &dst_len, &state, '?');
        if (c.consumed == 0) {
            EXPECT_EQ(result, -1);
            continue;
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(src_len, c.consumed);
        EXPECT_EQ(std::string(dst, static_cast<std::size_t>(dst_len)), c.output);
    }
}

// The destination ends on the last writable byte of a page.
TEST(Utf8ToDbcsBounds, NoDestinationBytePastTheRoomIsWritten) {
    GuardedMemory page;
    const std::string source = "A" + kU4E00 + kU4E00;
    const struct {
        std::int32_t room;
        std::int32_t written;
    } cases[] = {{1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 5}};
    for (const auto [room, written] : cases) {
        char* dst = page.place(std::string(static_cast<std::size_t>(room), kCanary));
        std::int32_t src_len = static_cast<std::int32_t>(source.size());
        std::int32_t dst_len = room;
        std::int32_t state = kStateWord;
        EXPECT_EQ(wrapper_from_utf8(4, source.data(), &src_len, dst, &dst_len, &state, '?'), 0);
        EXPECT_EQ(dst_len, written) << room;
    }
}

TEST(Utf8ToDbcsBounds, CountsOfZeroOrLessTouchNoBuffer) {
    GuardedMemory page;
    const std::string source = "A";
    for (std::uint32_t conversion : kClaimed)
        for (std::int32_t count : {0, -1, INT32_MIN}) {
            std::int32_t state = kStateWord;
            std::int32_t src_len = count;
            std::int32_t dst_len = 8;
            EXPECT_EQ(wrapper_from_utf8(conversion, page.inaccessible(), &src_len,
                                        page.inaccessible(), &dst_len, &state, '?'),
                      -1);
            EXPECT_EQ(src_len, count);
            EXPECT_EQ(dst_len, 8);
            src_len = 1;
            dst_len = count;
            EXPECT_EQ(wrapper_from_utf8(conversion, source.data(), &src_len, page.inaccessible(),
                                        &dst_len, &state, '?'),
                      -1);
            EXPECT_EQ(src_len, 1);
            EXPECT_EQ(dst_len, count);
        }
}

} // namespace
