// Conversion into UTF-8 through wrapper_to_utf8 and dbcs_to_utf8: every row
// of the decoder's state machine, the HZ escapes, the room and count rules,
// the state message, and streaming in pieces.  Sources always end at an
// inaccessible page and destinations are padded with canary bytes, so a
// read past the source count crashes and a stray write is seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cjkcodeshims.h"
#include "conversion_driver.h"
#include "guarded_memory.h"
#include "stderr_capture.h"
#include "encodings.h"
#include "to_utf8.h"
#include "utf8.h"
#include "utf8_build.h"
#include "vectors.h"

namespace {

using namespace std::string_view_literals;
using cjk::STATE_ALT_NORMAL;
using cjk::STATE_NORMAL;

// The two states in which a call may begin and end: plain text, and inside a GB section opened by
// "~{". One letter each keeps the case table in columns.
constexpr int32 N = STATE_NORMAL;
constexpr int32 A = STATE_ALT_NORMAL;
// This value also works as a mark: InsideLongerText skips rows whose room differs from it. A row
// that is about running out of room must therefore give its own number.
constexpr int32 kRoom = 16; // enough for every case below
// Bytes kept behind the offered room. They also give a call with zero or negative room a real
// buffer in which a stray write would show.
constexpr int32 kCanarySlack = 8;

// Never valid in UTF-8, so no correct output byte can pass for it; the other
// one is used when the substitute byte itself is 0xFF.
char canary_for(char substitute) { return substitute == '\xFF' ? '\xFE' : '\xFF'; }

// The two lengths and the state go into the call and come back changed. After -1 the lengths still
// hold what was passed in, so they count bytes only when the result is 0.
struct Outcome {
    status_t result;
    int32 src_len;
    int32 dst_len;
    int32 state;
    std::string output;  // the bytes written (dst_len of them on 0, none on -1)
    std::string message; // what reached standard error
};

// With kIgnored the message field stays empty whatever was printed, so a test that looks at the
// message has to use kCaptured.
enum class Message { kCaptured, kIgnored };

// One wrapper_to_utf8 call with the source placed against a guard page and
// canary bytes after the room; checks that nothing beyond the bytes written
// was touched.  Capturing standard error costs system calls, so the bulk
// tests below leave it alone.
Outcome convert(uint32 conversion, int32 state, std::string_view source, int32 room,
                char substitute, int32 src_count, Message message = Message::kCaptured) {
    // One guarded mapping serves all calls; the streaming and short-text tests make so many that
    // setting one up for each would be slow.
    static GuardedMemory memory; // test fixture memory, not library state
    const char* src = memory.place(source);
    const char canary = canary_for(substitute);
    // The room is clamped at 0 before it becomes a size, because INT32_MIN cast to size_t would
    // ask for an enormous vector. The call itself still gets the unclamped value.
    std::vector<char> dst(static_cast<std::size_t>(std::max(room, 0) + kCanarySlack), canary);

    Outcome o{};
    // The count is a parameter of its own and need not match the text, which lets the count tests
    // pass 0, -5 or INT32_MIN.
    o.src_len = src_count;
    o.dst_len = room;
    o.state = state;
    if (message == Message::kCaptured) {
        // The capture object must exist before the call and its text must be read before the block
        // closes. The block holds nothing but the call, so gtest's own output is not caught in it.
        StderrCapture capture;
        o.result = wrapper_to_utf8(conversion, src, &o.src_len, dst.data(), &o.dst_len, &o.state,
                                   substitute);
        o.message = capture.text();
    } else {
        o.result = wrapper_to_utf8(conversion, src, &o.src_len, dst.data(), &o.dst_len, &o.state,
                                   substitute);
    }

    // On -1 the returned length is the room, not a count, so it is replaced by 0. The canary loop
    // then starts at the first byte and a call that fails must have left the whole buffer alone.
    const std::size_t written = o.result == 0 ? static_cast<std::size_t>(o.dst_len) : 0;
    EXPECT_LE(written, static_cast<std::size_t>(std::max(room, 0)));
    // EXPECT_LE above records a failure and carries on, so the length is clamped once more to keep
    // this copy inside the vector. ASSERT_LE is no option there, since gtest allows it only in
    // functions returning void.
    o.output.assign(dst.data(), std::min(written, dst.size()));
    // Unused room is checked as well as the slack: with room 16 and 3 bytes written, bytes 3 to 23
    // must still be canaries.
    for (std::size_t i = written; i < dst.size(); ++i)
        EXPECT_EQ(dst[i], canary) << "destination byte " << i << " touched";
    return o;
}

// The usual form, with the count taken from the text. Giving a sixth argument selects the overload
// above instead.
Outcome convert(uint32 conversion, int32 state, std::string_view source, int32 room = kRoom,
                char substitute = '?') {
    return convert(conversion, state, source, room, substitute,
                   static_cast<int32>(source.size()));
}

// For bulk loops: nothing is captured, and the substitute is fixed at '?', which is valid UTF-8 by
// itself, so output with substitutions can still be checked as UTF-8.
Outcome convert_quietly(uint32 conversion, int32 state, std::string_view source, int32 room) {
    return convert(conversion, state, source, room, '?', static_cast<int32>(source.size()),
                   Message::kIgnored);
}

// Takes the state as unsigned because %x prints its bits: -1 appears as ffffffff, and 7 as a
// single digit without padding. The longest text is 51 bytes with its terminator, so 64 are
// enough.
std::string state_message(std::uint32_t value) {
    char text[64];
    std::snprintf(text, sizeof text, "libcjkcodeshims: dbcs_to_utf8(): state=0x%x\n", value);
    return text;
}

// ---------------------------------------------------------------------------
// The case table.  On result -1 consumed and written are 0 and the counts
// must come back exactly as passed.

struct Case {
    // Becomes part of the test's name, so it has to stay unique even after case_name has turned
    // its punctuation into underscores.
    const char* name;
    uint32 conversion;
    int32 state_in;
    // A string_view written with the sv suffix, because several rows contain zero bytes; a plain C
    // string would end at the first one.
    std::string_view source;
    int32 room;
    char substitute;
    status_t result;
    int32 consumed;
    int32 written;
    std::string_view output;
    // Checked on -1 too. An escape can change the state without writing anything: "~{" alone
    // returns -1 yet leaves the section open.
    int32 state_out;
};

// Section bytes are read with their high bit set: 30 21 becomes B0 A1, then U+554A, then E5 95 8A.
// Running out of room is an error only if nothing was written: "A" and a pair with room 3 return 0
// after "A", as 2 bytes cannot hold the pair, while the pair alone with room 2 returns -1. A
// literal is split where a letter follows a hex escape, since "\x8AA" would be read as one escape.
const Case kCases[] = {
    // name                              conv state source                 room  sub   res cons wr  output                     state
    // Plain text.
    {"seven-bit bytes pass",              16, N, "A\x00\x7F"sv,           kRoom, '?',  0, 3, 3, "A\x00\x7F"sv,                N},
    {"tilde is plain with HZ off (big5)",  4, N, "~{A"sv,                 kRoom, '?',  0, 3, 3, "~{A"sv,                      N},
    {"tilde is plain with HZ off (uhc)",   6, N, "~~"sv,                  kRoom, '?',  0, 2, 2, "~~"sv,                       N},
    {"0x80 is substituted",               16, N, "\x80Z"sv,               kRoom, '?',  0, 2, 2, "?Z"sv,                       N},
    {"0xFF is substituted",               16, N, "\xFFZ"sv,               kRoom, '?',  0, 2, 2, "?Z"sv,                       N},
    // A lead byte and the byte after it.
    {"pair to three bytes",               16, N, "\xB0\xA1"sv,            kRoom, '?',  0, 2, 3, "\xE5\x95\x8A"sv,             N},
    {"pair to two bytes",                 16, N, "\xA1\xEC"sv,            kRoom, '?',  0, 2, 2, "\xC2\xA7"sv,                 N},
    {"big5 pair",                          4, N, "\xA4\x40"sv,            kRoom, '?',  0, 2, 3, "\xE4\xB8\x80"sv,             N},
    {"uhc pair, number 6",                 6, N, "\x81\x41"sv,            kRoom, '?',  0, 2, 3, "\xEA\xB0\x82"sv,             N},
    {"uhc pair, number 20",               20, N, "\x81\x41"sv,            kRoom, '?',  0, 2, 3, "\xEA\xB0\x82"sv,             N},
    {"no room for three bytes",           16, N, "\xB0\xA1"sv,                2, '?', -1, 0, 0, ""sv,                         N},
    {"no room after a byte written",      16, N, "A\xB0\xA1"sv,               3, '?',  0, 1, 1, "A"sv,                        N},
    {"room for exactly three",            16, N, "\xB0\xA1"sv,                3, '?',  0, 2, 3, "\xE5\x95\x8A"sv,             N},
    {"no room for two bytes",             16, N, "\xA1\xEC"sv,                1, '?', -1, 0, 0, ""sv,                         N},
    {"room stops before a later pair",    16, N, "AB\xB0\xA1"sv,              4, '?',  0, 2, 2, "AB"sv,                       N},
    {"digit after lead goes with it",     16, N, "\xB0\x30Z"sv,           kRoom, '?',  0, 3, 2, "?Z"sv,                       N},
    {"line end after lead goes with it",  16, N, "\xB0\nZ"sv,             kRoom, '?',  0, 3, 2, "?Z"sv,                       N},
    {"0xFF after lead goes with it",      16, N, "\xB0\xFFZ"sv,           kRoom, '?',  0, 3, 2, "?Z"sv,                       N},
    {"0x3F after lead goes with it",      16, N, "\xB0\x3FZ"sv,           kRoom, '?',  0, 3, 2, "?Z"sv,                       N},
    {"tilde after lead is its trail",     16, N, "\xB0~{A"sv,             kRoom, '?',  0, 4, 3, "?{A"sv,                      N},
    {"first cell is unmapped",            16, N, "\x81\x40"sv,            kRoom, '?',  0, 2, 1, "?"sv,                        N},
    {"last cell is unmapped",             16, N, "\xFE\xFE"sv,            kRoom, '?',  0, 2, 1, "?"sv,                        N},
    {"unmapped needs one byte of room",   16, N, "\x81\x40"sv,                1, '?',  0, 2, 1, "?"sv,                        N},
    {"source ends after a lead byte",     16, N, "A\xB0"sv,               kRoom, '?',  0, 1, 1, "A"sv,                        N},
    {"lead byte alone",                   16, N, "\xB0"sv,                kRoom, '?', -1, 0, 0, ""sv,                         N},
    // Escapes in plain text.
    {"open alone",                        16, N, "~{"sv,                  kRoom, '?', -1, 0, 0, ""sv,                         A},
    {"close alone in plain text",         16, N, "~}"sv,                  kRoom, '?', -1, 0, 0, ""sv,                         N},
    {"open, pair, close",                 16, N, "~{\x30\x21~}A"sv,       kRoom, '?',  0, 7, 4, "\xE5\x95\x8A" "A"sv,         N},
    {"number 17 honours HZ",              17, N, "~{\x30\x21"sv,          kRoom, '?',  0, 4, 3, "\xE5\x95\x8A"sv,             A},
    {"tilde LF joins lines",              16, N, "~\nA"sv,                kRoom, '?',  0, 3, 1, "A"sv,                        N},
    {"tilde CR joins lines",              16, N, "~\rA"sv,                kRoom, '?',  0, 3, 1, "A"sv,                        N},
    {"tilde tilde is one tilde",          16, N, "~~A"sv,                 kRoom, '?',  0, 3, 2, "~A"sv,                       N},
    {"tilde tilde needs one byte",        16, N, "~~"sv,                      1, '?',  0, 2, 1, "~"sv,                        N},
    {"tilde other is kept",               16, N, "~XA"sv,                 kRoom, '?',  0, 3, 3, "~XA"sv,                      N},
    {"tilde NUL is kept",                 16, N, "~\x00"sv,               kRoom, '?',  0, 2, 2, "~\x00"sv,                    N},
    {"tilde other, room 2",               16, N, "~X"sv,                      2, '?',  0, 2, 2, "~X"sv,                       N},
    {"tilde other, room 1",               16, N, "~X"sv,                      1, '?', -1, 0, 0, ""sv,                         N},
    {"tilde other stops after output",    16, N, "A~X"sv,                     2, '?',  0, 1, 1, "A"sv,                        N},
    {"tilde high byte substitutes",       16, N, "~\xFFZ"sv,              kRoom, '?',  0, 3, 3, "~?Z"sv,                      N},
    {"tilde lead byte substitutes both",  16, N, "~\xB0\xA1"sv,           kRoom, '?',  0, 2, 2, "~?"sv,                       N},
    {"tilde high byte, room 1",           16, N, "~\x80"sv,                   1, '?', -1, 0, 0, ""sv,                         N},
    {"source ends after a tilde",         16, N, "A~"sv,                  kRoom, '?',  0, 1, 1, "A"sv,                        N},
    // Inside a GB section.
    {"section pair",                      16, A, "\x30\x21"sv,            kRoom, '?',  0, 2, 3, "\xE5\x95\x8A"sv,             A},
    {"section 8-bit pair decodes alike",  16, A, "\xB0\xA1"sv,            kRoom, '?',  0, 2, 3, "\xE5\x95\x8A"sv,             A},
    {"section ends inside a pair",        16, A, "\x30\x21\x30"sv,        kRoom, '?',  0, 2, 3, "\xE5\x95\x8A"sv,             A},
    {"section first byte alone",          16, A, "\x30"sv,                kRoom, '?', -1, 0, 0, ""sv,                         A},
    {"section pair, no room",             16, A, "\x30\x21"sv,                2, '?', -1, 0, 0, ""sv,                         A},
    {"section LF writes and closes",      16, A, "\nA"sv,                 kRoom, '?',  0, 2, 2, "\nA"sv,                      N},
    {"section CR writes and closes",      16, A, "\rA"sv,                 kRoom, '?',  0, 2, 2, "\rA"sv,                      N},
    {"section LF as second byte",         16, A, "\x30\n"sv,              kRoom, '?',  0, 2, 1, "?"sv,                        A},
    {"section CR as second byte",         16, A, "\x30\r"sv,              kRoom, '?',  0, 2, 1, "?"sv,                        A},
    {"section tilde as second byte",      16, A, "\x30~"sv,               kRoom, '?',  0, 2, 3, "\xE5\x89\xA5"sv,             A},
    {"section lead 0x80 unmapped",        16, A, "\x00\x21"sv,            kRoom, '?',  0, 2, 1, "?"sv,                        A},
    {"section lead 0xFF unmapped",        16, A, "\x7F\x21"sv,            kRoom, '?',  0, 2, 1, "?"sv,                        A},
    {"section trail 0xFF unmapped",       16, A, "\x30\x7F"sv,            kRoom, '?',  0, 2, 1, "?"sv,                        A},
    {"section tilde tilde is a pair",     16, A, "~~"sv,                  kRoom, '?',  0, 2, 1, "?"sv,                        A},
    {"section tilde other is a pair",     16, A, "~X"sv,                  kRoom, '?',  0, 2, 1, "?"sv,                        A},
    {"section tilde pair, then text",     16, A, "~X\x30\x21"sv,          kRoom, '?',  0, 4, 4, "?\xE5\x95\x8A"sv,            A},
    {"section tilde LF stays open",       16, A, "~\n\x30\x21"sv,         kRoom, '?',  0, 4, 3, "\xE5\x95\x8A"sv,             A},
    {"section tilde CR stays open",       16, A, "~\r\x30\x21"sv,         kRoom, '?',  0, 4, 3, "\xE5\x95\x8A"sv,             A},
    {"section open again",                16, A, "~{"sv,                  kRoom, '?', -1, 0, 0, ""sv,                         A},
    {"section close alone",               16, A, "~}"sv,                  kRoom, '?', -1, 0, 0, ""sv,                         N},
    {"section close, then text",          16, A, "~}A"sv,                 kRoom, '?',  0, 3, 1, "A"sv,                        N},
    {"section source ends after tilde",   16, A, "~"sv,                   kRoom, '?', -1, 0, 0, ""sv,                         A},
    {"section ends after tilde and pair", 16, A, "\x30\x21~"sv,           kRoom, '?',  0, 2, 3, "\xE5\x95\x8A"sv,             A},
    {"section's last byte a line end",    16, A, "\x30\x21\n"sv,          kRoom, '?',  0, 3, 4, "\xE5\x95\x8A\n"sv,          N},
    // A section state handed in with HZ off: bytes still pair up.
    {"big5 section pair",                  4, A, "\x30\x21"sv,            kRoom, '?',  0, 2, 3, "\xE9\x99\x9B"sv,             A},
    {"big5 section tilde is a lead",       4, A, "~\x21"sv,               kRoom, '?',  0, 2, 1, "?"sv,                        A},
    {"big5 section LF closes",             4, A, "\nA"sv,                 kRoom, '?',  0, 2, 2, "\nA"sv,                      N},
    {"big5 section's last byte a CR",      4, A, "\x30\x21\r"sv,          kRoom, '?',  0, 3, 4, "\xE9\x99\x9B\r"sv,          N},
    {"uhc section tilde tilde",            6, A, "~~"sv,                  kRoom, '?',  0, 2, 1, "?"sv,                        A},
    // The substitute byte, written as it comes.
    {"substitute 0x1A",                   16, N, "\x80"sv,                kRoom, '\x1A', 0, 1, 1, "\x1A"sv,                   N},
    {"substitute 0x00",                   16, N, "\x81\x40"sv,            kRoom, '\0',   0, 2, 1, "\x00"sv,                   N},
    {"substitute 0x80",                   16, N, "\x80"sv,                kRoom, '\x80', 0, 1, 1, "\x80"sv,                   N},
    {"substitute 0xFF",                   16, N, "\xFF"sv,                kRoom, '\xFF', 0, 1, 1, "\xFF"sv,                   N},
    {"substitute in a section",           16, A, "\x7F\x21"sv,            kRoom, '\xFF', 0, 2, 1, "\xFF"sv,                   A},
    // Counts of zero.
    {"empty source",                      16, N, ""sv,                    kRoom, '?', -1, 0, 0, ""sv,                         N},
    {"empty source keeps the section",    16, A, ""sv,                    kRoom, '?', -1, 0, 0, ""sv,                         A},
    {"no room at all",                    16, N, "A"sv,                       0, '?', -1, 0, 0, ""sv,                         N},
    {"no room at all in a section",       16, A, "\x30\x21"sv,                0, '?', -1, 0, 0, ""sv,                         A},
    // Refused: the state word is not looked at.
    {"number 18",                         18, N, "A"sv,                   kRoom, '?', -1, 0, 0, ""sv,                         N},
    {"number 18 keeps a bad state",       18, 7, "A"sv,                   kRoom, '?', -1, 0, 0, ""sv,                         7},
    {"number 18 keeps the section",       18, A, "\x30\x21"sv,            kRoom, '?', -1, 0, 0, ""sv,                         A},
};

class DecoderCase : public testing::TestWithParam<Case> {};

// Runs once for each row. The state is compared whether the call succeeds or not, and no row may
// print a message: the row with state 7 uses a refused number, for which the state is not
// examined.
TEST_P(DecoderCase, Converts) {
    const Case& c = GetParam();
    const Outcome o = convert(c.conversion, c.state_in, c.source, c.room, c.substitute);
    EXPECT_EQ(o.result, c.result);
    if (c.result == 0) {
        EXPECT_EQ(o.src_len, c.consumed);
        EXPECT_EQ(o.dst_len, c.written);
    } else {
        // A caller that gets -1 has to be able to repeat the call with the same variables, so
        // neither count may have been overwritten with 0.
        EXPECT_EQ(o.src_len, static_cast<int32>(c.source.size())) << "count changed on -1";
        EXPECT_EQ(o.dst_len, c.room) << "count changed on -1";
    }
    EXPECT_EQ(o.output, c.output);
    EXPECT_EQ(o.state, c.state_out);
    EXPECT_EQ(o.message, "");
}

std::string case_name(const testing::TestParamInfo<Case>& info) {
    std::string name = info.param.name;
    // Test names may hold only letters, digits and underscores, so "section's last byte" becomes
    // "section_s_last_byte". The cast is needed because isalnum is undefined for negative char
    // values.
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

// The tests appear as Rows/DecoderCase.Converts/ followed by the cleaned name, which is the form
// to use in a gtest filter.
INSTANTIATE_TEST_SUITE_P(Rows, DecoderCase, testing::ValuesIn(kCases), case_name);

// The same case inside a longer text, so that each kernel's blocks meet
// it at every offset: behind 0-70 bytes that convert alone (7-bit bytes in
// plain text, pairs in a GB section) and, where the case takes its whole
// source, before 40 more, with room for all.  The case is the same whatever
// surrounds it.  (Not the cases about the room, the state word or a call
// that converts nothing.)
TEST(DecoderCases, InsideLongerText) {
  for (const Case& c : kCases) {
    // Skipping rows that return -1 also drops number 18, so the claimed_encoding result
    // dereferenced below always belongs to a number the converter accepts.
    if (c.result != 0 || c.room != kRoom || (c.state_in != N && c.state_in != A))
        continue;
    SCOPED_TRACE(c.name);
    // 7-bit bytes in plain text, the pair "0!" (read as B0 A1) in a GB section.
    const std::string pair_output =
        utf8(cjk::forward_lookup(cjk::claimed_encoding(c.conversion)->forward, 0xB0, 0xA1));
    // Builds matching source and output for text that converts alone in the given state. The
    // pair's output comes from the row's own table, as B0 A1 is U+554A in GBK but U+965B in Big5.
    // In a section, a pair is added at each odd index, so 5 bytes asked for yield 2 pairs, 4 bytes
    // long. Later sums therefore use the string's size and not the number requested.
    const auto filler = [&](int32 state, std::size_t bytes) {
        std::pair<std::string, std::string> f; // source, output
        for (std::size_t i = 0; i < bytes; ++i)
            if (state == N) {
                f.first += 'a';
                f.second += 'a';
            } else if (i % 2 == 1) {
                f.first += "0!";
                f.second += pair_output;
            }
        return f;
    };
    // A row that leaves a byte unread has to stay at the end. Behind "A\xB0", an added 'a' would
    // be taken as the trail of 0xB0 and the case would be a different one.
    const bool whole = c.consumed == static_cast<int32>(c.source.size());
    // The filler behind the case follows the state the case ends in: a line feed that closes a
    // section is followed by letters, not by pairs.
    const auto [after, after_output] = filler(c.state_out, whole ? 40 : 0);
    for (std::size_t bytes = 0; bytes <= 70; ++bytes) {
        const auto [before, before_output] = filler(c.state_in, bytes);
        const std::string text = before + std::string(c.source) + after;
        // The filler's exact output plus the room the row had by itself, so the longer text cannot
        // run short where the row did not.
        const auto room = static_cast<int32>(before_output.size() + after_output.size()) + kRoom;
        const Outcome o = convert(c.conversion, c.state_in, text, room, c.substitute);
        SCOPED_TRACE(testing::Message() << bytes << " bytes in front");
        // Stops at the first failure, since the counts and output compared below mean something
        // else after -1.
        ASSERT_EQ(o.result, 0);
        EXPECT_EQ(o.src_len, static_cast<int32>(before.size() + after.size()) + c.consumed);
        EXPECT_EQ(o.output, before_output + std::string(c.output) + after_output);
        EXPECT_EQ(o.state, c.state_out);
    }
  }
}


TEST(DecoderCounts, NegativeCountsReadAndWriteNothing) {
    for (int32 src_count : {0, -1, -5, INT32_MIN}) {
        // The text is empty, so the source pointer stands directly at the guard page. Treating a
        // negative count as a large unsigned one would fault on the first read.
        const Outcome o = convert(16, A, ""sv, kRoom, '?', src_count);
        EXPECT_EQ(o.result, -1);
        EXPECT_EQ(o.src_len, src_count);
        EXPECT_EQ(o.state, A) << "state word is stored back";
    }
    // Here a source byte is available and only the room is negative. Both counts must come back as
    // given, not raised to 0, and convert checks that all the canaries survived.
    for (int32 room : {-1, -7, INT32_MIN}) {
        const Outcome o = convert(16, A, "A"sv, room, '?', 1);
        EXPECT_EQ(o.result, -1);
        EXPECT_EQ(o.src_len, 1);
        EXPECT_EQ(o.dst_len, room);
        EXPECT_EQ(o.state, A);
    }
}

TEST(DecoderCounts, RefusedNumberTouchesNothing) {
    // Source and destination both inaccessible: any access would fault.
    GuardedMemory memory;
    const char* src = reinterpret_cast<const char*>(memory.end());
    char* dst = reinterpret_cast<char*>(memory.end());
    // State 7 would bring out the state message for an accepted number. Silence here shows that
    // the number is checked before the state word, and well before either buffer.
    int32 src_len = 4, dst_len = 4, state = 7;
    StderrCapture capture;
    EXPECT_EQ(wrapper_to_utf8(18, src, &src_len, dst, &dst_len, &state, '?'), -1);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(src_len, 4);
    EXPECT_EQ(dst_len, 4);
    EXPECT_EQ(state, 7);
}

TEST(DecoderDefaults, SubstituteIsAsciiSubAndHzIsOff) {
    GuardedMemory memory;
    const auto* src = reinterpret_cast<const uchar*>(memory.place("~{\x80"sv));
    uchar dst[8] = {};
    int32 src_len = 3, dst_len = sizeof dst, state = N;
    ASSERT_EQ(cjk::dbcs_to_utf8(cjk::decoder_tables(cjk::kGbk), src, &src_len, dst, &dst_len, &state), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dst), static_cast<std::size_t>(dst_len)),
              "~{\x1A"sv);
}

// ---------------------------------------------------------------------------
// The state message, for every value that cannot be resumed.

struct MessageCase {
    uint32 conversion;
    int32 state_in;
    std::string_view source;
    status_t result;
    std::string_view output;
};

// A state other than the two resting ones is reported, then replaced by plain text before the
// first byte is read. With state 5, the bytes 30 21 therefore come out as "0!" and not as the GB
// character they would form in a section.
TEST(StateMessage, NamesTheValueAndStartsInPlainText) {
    const MessageCase cases[] = {
        {16, 7, "A"sv, 0, "A"sv},
        {16, 6, "A"sv, 0, "A"sv},
        {16, static_cast<int32>(0x80000000u), "A"sv, 0, "A"sv},
        {16, -1, "A"sv, 0, "A"sv},
        {4, 0x7FFFFFFF, "A"sv, 0, "A"sv},
        // Half-read states cannot be resumed: no pair is completed from a
        // lead byte this call never read, and a section is not reopened.
        {16, cjk::STATE_LEAD, "!"sv, 0, "!"sv},
        {16, cjk::STATE_ESCAPE, "{"sv, 0, "{"sv},
        {16, cjk::STATE_ALT_LEAD, "!"sv, 0, "!"sv},
        {16, 5, "\x30\x21"sv, 0, "0!"sv},
        // The message comes even when nothing is converted.
        {16, 7, ""sv, -1, ""sv},
        {16, 7, "\xB0"sv, -1, ""sv},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state_in);
        const Outcome o = convert(c.conversion, c.state_in, c.source);
        // The value named is the one passed in, not the plain-text state that replaces it. The
        // cast keeps its bits, so -1 is expected as 0xffffffff.
        EXPECT_EQ(o.message, state_message(static_cast<std::uint32_t>(c.state_in)));
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.output, c.output);
        // Holds on -1 as well: the replacement state is stored even when nothing was converted, so
        // repeating the call prints no second message.
        EXPECT_EQ(o.state, N);
    }
    // The loop trusts state_message for its expected text. These two literals check the helper
    // itself, for values with the top bit set.
    EXPECT_EQ(state_message(0x80000000u), "libcjkcodeshims: dbcs_to_utf8(): state=0x80000000\n");
    EXPECT_EQ(state_message(0xFFFFFFFFu), "libcjkcodeshims: dbcs_to_utf8(): state=0xffffffff\n");
}

TEST(StateMessage, ResumableStatesSayNothing) {
    // Eight calls, some of which return -1 because the text is empty or stops after a tilde or
    // half a pair. Failing to convert is no reason for a message; only the state word is.
    for (int32 state : {N, A})
        for (std::string_view source : {"A"sv, ""sv, "~"sv, "\x30"sv})
            EXPECT_EQ(convert(16, state, source).message, "");
}

// ---------------------------------------------------------------------------
// writeUtf8 at every threshold of the six forms.

TEST(WriteUtf8, EveryFormAtItsBounds) {
    // An empty byte string means that the value has no form: the length must be 0 and nothing may
    // be written.
    struct Form {
        std::uint32_t code_point;
        std::string_view bytes;
    };
    // Each form is tried at its first and last value, where a wrong comparison would show. 0x7FF
    // still fits the 5 + 6 payload bits of two bytes and gives DF BF; 0x800 needs a third byte.
    // The six-byte form ends at 0x7FFFFFFF.
    const Form forms[] = {
        {0x0, "\x00"sv},
        {0x41, "A"sv},
        {0x7F, "\x7F"sv},
        {0x80, "\xC2\x80"sv},
        {0x7FF, "\xDF\xBF"sv},
        {0x800, "\xE0\xA0\x80"sv},
        {0xD800, "\xED\xA0\x80"sv}, // surrogates are not refused
        {0xFFFF, "\xEF\xBF\xBF"sv},
        {0x10000, "\xF0\x90\x80\x80"sv},
        {0x1FFFFF, "\xF7\xBF\xBF\xBF"sv},
        {0x200000, "\xF8\x88\x80\x80\x80"sv},
        {0x3FFFFFF, "\xFB\xBF\xBF\xBF\xBF"sv},
        {0x4000000, "\xFC\x84\x80\x80\x80\x80"sv},
        {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"sv},
        {0x80000000, ""sv},
        {0xFFFFFFFF, ""sv},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(testing::Message() << std::hex << f.code_point);
        uchar buffer[12];
        // 0xFE can serve as the untouched mark because no form contains it: the largest lead byte
        // is 0xFD and continuation bytes end at 0xBF. Twelve bytes leave at least six behind the
        // longest form.
        std::fill(std::begin(buffer), std::end(buffer), 0xFE);
        cjk::writeUtf8(f.code_point, buffer);
        EXPECT_EQ(cjk::utf8_length(f.code_point), static_cast<int>(f.bytes.size()));
        EXPECT_EQ(std::string_view(reinterpret_cast<char*>(buffer), f.bytes.size()), f.bytes);
        for (std::size_t i = f.bytes.size(); i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], 0xFE) << "byte " << i << " written";
    }
}

// The table of three-byte forms that the fast paths write from holds, for
// every code point, exactly what the writer computes (and the reader takes
// back), and nothing below U+0800, where the forms are shorter.
TEST(WriteUtf8, TableOfThreeByteFormsIsTheWritersForms) {
    for (std::uint32_t cp = 0; cp <= 0xFFFF; ++cp) {
        const uchar* form = cjk::kUtf8ThreeForms.form[cp];
        if (cp < 0x800) {
            ASSERT_EQ(std::string_view(reinterpret_cast<const char*>(form), 4), "\0\0\0\0"sv)
                << std::hex << cp;
            continue;
        }
        uchar written[4] = {};
        cjk::writeUtf8(cp, written);
        ASSERT_TRUE(std::equal(form, form + 4, written)) << std::hex << cp;
        uint32 back = 0;
        ASSERT_EQ(cjk::utf8_sequence_length(form[0]), 3) << std::hex << cp;
        cjk::readUtf8(form, &back);
        ASSERT_EQ(back, cp);
    }
}

// The fast paths' pair writer: the table's form, or the substitute and the
// shorter forms, each exactly as long as it is.
TEST(WriteUtf8, PairFromTableWritesExactlyTheForm) {
    struct Case {
        std::uint16_t code_point;
        std::string_view bytes;
    };
    const Case cases[] = {
        {0, "?"sv},          {0x41, "A"sv},          {0x7FF, "\xDF\xBF"sv},
        {0x800, "\xE0\xA0\x80"sv}, {0xAC00, "\xEA\xB0\x80"sv}, {0xFFFF, "\xEF\xBF\xBF"sv},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code_point);
        uchar buffer[8];
        std::fill(std::begin(buffer), std::end(buffer), 0xFE);
        const uchar* end = cjk::put_pair_from_table(c.code_point, buffer, '?');
        EXPECT_EQ(std::string_view(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(end - buffer)),
                  c.bytes);
        for (std::size_t i = c.bytes.size(); i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], 0xFE) << "byte " << i << " written";
    }
}

// ---------------------------------------------------------------------------
// Streaming.  A client converts a text in pieces: the source arrives up to
// each of `arrivals` in turn, every call offers `room` bytes, the next call
// starts at the bytes consumed with the stored state word.  On -1 it waits
// for more source, or when all has arrived retries with room for any
// character; -1 even then means only escapes that write nothing are left.

constexpr int32 kLargestCharacter = 3;

// The state is returned along with the output, because two streams may write the same bytes and
// still disagree on whether a section is open.
struct Streamed {
    std::string output;
    int32 state;
};

Streamed stream(uint32 conversion, std::string_view text, const std::vector<std::size_t>& arrivals,
                int32 room) {
    Streamed s{"", N};
    std::size_t pos = 0;
    for (std::size_t available : arrivals) {
        while (pos < available) {
            // Begins at the first byte not yet consumed, so a lead byte or tilde left over from
            // the previous arrival is presented again together with what follows it.
            const std::string_view piece = text.substr(pos, available - pos);
            Outcome o = convert_quietly(conversion, s.state, piece, room);
            // Nothing is consumed on -1, but the state may have moved: "~{" alone stores the
            // section state. The same bytes are then read again in that state, so an escape has to
            // mean the same the second time, or a waiting client would drift.
            if (o.result == -1) {
                // Retrying the same bytes with the state just stored changes nothing.
                const Outcome again = convert_quietly(conversion, o.state, piece, room);
                EXPECT_EQ(again.result, -1);
                EXPECT_EQ(again.state, o.state);
                s.state = o.state;
                // More source is still to come, so the loop moves to the next arrival with pos
                // unchanged and the new state kept.
                if (available < text.size())
                    break;
                // All the source is there and the room would have held any character, so what
                // remains writes nothing. Such a tail, for instance a closing "~}", is left
                // unconsumed, but its effect is already in the state.
                if (room >= kLargestCharacter)
                    return s;
                // With a smaller room, -1 may only mean that the next character did not fit: a
                // pair needing 3 bytes fails at room 1 or 2. One call with room 3 gets past it,
                // and the loop then returns to the small room.
                o = convert_quietly(conversion, s.state, piece, kLargestCharacter);
                if (o.result == -1) {
                    s.state = o.state;
                    return s;
                }
            }
            // Result 0 promises progress on both sides. The loop depends on the first part, since
            // pos moves only by the bytes consumed.
            EXPECT_GT(o.src_len, 0);
            EXPECT_GT(o.dst_len, 0);
            s.output += o.output;
            s.state = o.state;
            pos += static_cast<std::size_t>(o.src_len);
        }
    }
    return s;
}

Streamed one_call(uint32 conversion, std::string_view text) {
    // A character takes at most 3 bytes and at least one source byte, so three times the source
    // length is always enough. The single call must then consume the whole text, which makes it a
    // fair reference for the streams.
    const Outcome o =
        convert(conversion, N, text, static_cast<int32>(text.size()) * kLargestCharacter + 1, '?');
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.src_len, static_cast<int32>(text.size()));
    return {o.output, o.state};
}

// A split of 0 or of the full size leaves one of the two arrivals without new bytes; stream passes
// over it without making a call.
std::vector<std::size_t> split_at(std::size_t split, std::size_t size) { return {split, size}; }

// The entries are running totals, not piece lengths: a text of 3 bytes gives 1, 2, 3.
std::vector<std::size_t> byte_by_byte(std::size_t size) {
    std::vector<std::size_t> arrivals;
    for (std::size_t i = 1; i <= size; ++i)
        arrivals.push_back(i);
    return arrivals;
}

// Every room from 1 past the whole output, every split point, and the
// source arriving a byte at a time with every room.
void expect_streams_like_one_call(uint32 conversion, std::string_view text,
                                  std::string_view expected, bool every_split_with_every_room) {
    const Streamed whole = one_call(conversion, text);
    // The reference must itself be right and end in plain text before anything is compared with
    // it; otherwise each later check would repeat the same failure.
    ASSERT_EQ(whole.output, expected);
    ASSERT_EQ(whole.state, N);
    const auto last_room = static_cast<int32>(expected.size()) + 1;
    for (int32 room = 1; room <= last_room; ++room) {
        SCOPED_TRACE(testing::Message() << "room " << room);
        const Streamed by_room = stream(conversion, text, {text.size()}, room);
        EXPECT_EQ(by_room.output, whole.output);
        EXPECT_EQ(by_room.state, whole.state);
        // The hardest schedule: each pair and escape is first seen with its second byte missing,
        // so it has to be refused and offered again, at each room in turn.
        const Streamed by_byte = stream(conversion, text, byte_by_byte(text.size()), room);
        EXPECT_EQ(by_byte.output, whole.output);
        EXPECT_EQ(by_byte.state, whole.state);
    }
    for (std::size_t split = 0; split <= text.size(); ++split) {
        SCOPED_TRACE(testing::Message() << "split " << split);
        // Three rooms stand for the rest when the full product would take too long: the smallest,
        // the first that holds any character, and one more than the whole output needs.
        std::vector<int32> rooms{1, kLargestCharacter, last_room};
        if (every_split_with_every_room) {
            rooms.clear();
            for (int32 room = 1; room <= last_room; ++room)
                rooms.push_back(room);
        }
        for (int32 room : rooms) {
            SCOPED_TRACE(testing::Message() << "room " << room);
            // The arrivals are cut at the split while each call still offers only `room` bytes, so
            // both limits can stop a call in the same stream.
            const Streamed split_stream = stream(conversion, text, split_at(split, text.size()), room);
            EXPECT_EQ(split_stream.output, whole.output);
            EXPECT_EQ(split_stream.state, whole.state);
        }
    }
}

TEST(Streaming, MixedHzText) {
    // Passes through both ways of leaving a section. The first closes with "~}", after which "~~"
    // gives one tilde. The second is closed by the line feed, so the last 30 21 is plain text and
    // comes out as "0!", although the same bytes gave a character just before.
    const std::string_view text =
        "A\xB0\xA1~{\x30\x21\x30\x22~}B~~D\r\n~{\x30\x21\n\x30\x21"sv;
    const std::string_view expected =
        "A\xE5\x95\x8A\xE5\x95\x8A\xE9\x98\xBF" "B~D\r\n\xE5\x95\x8A\n0!"sv;
    ASSERT_EQ(expected.size(), 21u);
    // 24 source bytes and 21 of output make 25 split points by 22 rooms, or 550 streams, few
    // enough to try them all.
    expect_streams_like_one_call(16, text, expected, true);
}

TEST(Streaming, EveryTestVector) {
    // Each vector is streamed from its legacy bytes and must give its UTF-8 text. The last
    // argument limits the split points to three rooms.
    for (const TestVector& v : kTestVectors) {
        SCOPED_TRACE(v.name);
        expect_streams_like_one_call(v.conversion, v.legacy, v.utf8, false);
    }
}

// ---------------------------------------------------------------------------
// Over all short texts of bytes that matter to the state machine, in both
// resting states and with the HZ flag on and off: the state word comes back
// resting, the counts obey the result rule, and the output is valid UTF-8.

TEST(DecoderInvariants, ShortTextsOfSignificantBytes) {
    // The list holds the bytes the decoder tells apart, such as line ends, tilde and braces, and
    // values at the edges of its ranges: 0x80 and 0x81, 0xFE and 0xFF, 0x3F and 0x40. The sv
    // suffix keeps the leading zero byte, for 18 in all.
    const std::string_view significant = "\x00\n\r!0{}~\x7F\x80\x81\xA1\xB0\xEC\xFE\xFF\x3F\x40"sv;
    std::string text(3, '\0');
    // Number 16 reads HZ escapes and number 4 does not. With two states, 18 × 18 × 18 texts and
    // four rooms this makes 93,312 calls, hence the quiet form of convert.
    for (uint32 conversion : {16u, 4u})
        for (int32 state : {N, A})
            for (char b0 : significant)
                for (char b1 : significant)
                    for (char b2 : significant) {
                        text = {b0, b1, b2};
                        for (int32 room : {1, 2, 3, kRoom}) {
                            const Outcome o = convert_quietly(conversion, state, text, room);
                            // A half-read pair or escape must show as unconsumed bytes and never
                            // as a stored state, because a later call would report such a state
                            // and fall back to plain text.
                            ASSERT_TRUE(o.state == N || o.state == A) << o.state;
                            if (o.result == -1) {
                                ASSERT_EQ(o.src_len, 3);
                                ASSERT_EQ(o.dst_len, room);
                            } else {
                                ASSERT_EQ(o.result, 0);
                                // A result of 0 with nothing read or nothing written would leave a
                                // streaming client unable to tell progress from a stall; that
                                // outcome belongs to -1.
                                ASSERT_GT(o.src_len, 0);
                                ASSERT_LE(o.src_len, 3);
                                ASSERT_GT(o.dst_len, 0);
                            }
                            // Small rooms matter most here: a character cut off at the end of the
                            // room would leave an incomplete sequence. On -1 the output is empty
                            // and has to pass as well.
                            ASSERT_TRUE(driver::is_short_form_utf8(o.output));
                        }
                    }
}

} // namespace
