// The core's stopping mode: every class of bad sequence of each encoding
// (stray bytes, a lead with a bad trail, an unmapped pair, a pair cut by
// the end, HZ escapes that open nothing, a line end inside a GB section)
// and every kind of character without a code, stopped in front of with
// the right offset, length and output before it, at every split of the
// source, with small and large rooms, behind runs of valid text that carry
// the case into every lane of the kernels' blocks.  Then the modes against
// each other: stopping at each sequence and substituting it by hand gives
// exactly what the substituting mode writes, and the counting substituting
// mode writes the same and counts as many.  And a call in the substituting
// mode, whose kernel path tells most ends of a call itself, ends as the
// scalar core's does: the same reason, length, counts, bytes and state.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "convert.h"
#include "core_stream.h"
#include "kernel_calls.h"
#include "table_sets.h"

namespace {

using cjk::Stop;
using namespace std::string_view_literals;

// A valid pair of each table, and its UTF-8.
struct Filler {
    // Both views are over string literals, so a Filler owns nothing and can be copied and kept
    // freely. The pair is two bytes, which the run lengths in fronts() count on.
    std::string_view pair, utf8;
};
// 0xB0 0xA1 with the high bits cleared is 0x30 0x21, the text "0!", so "~{0!" in the HZ cases also
// gives U+554A, the same character as this filler.
constexpr Filler kGbFiller{"\xB0\xA1", "\u554A"};
constexpr Filler kBig5Filler{"\xA4\x40", "\u4E00"};
constexpr Filler kUhcFiller{"\xB0\xA1", "\uAC00"};

// One source text and the state the stopping decoder must be left in. The numbers are relative to
// `text` alone; the test adds the length of whatever it puts in front, so a case stays the same
// behind every front.
struct DecodeCase {
    const char* name;
    const TableSet* set;
    // Chooses how '~' is read for the same table: false makes it an ordinary byte, true makes
    // "~{", "~}", "~~" and "~" with a line end HZ escapes.
    bool hz_escapes;
    const Filler* filler;
    std::string_view text;
    std::string_view kept; // the UTF-8 written before the stop
    Stop stop;
    // Counted in source bytes, not in characters written: in "~{0!~}\x80" the escapes and the pair
    // take six bytes and write one character, so the offset is 6.
    std::size_t offset;
    // How many source bytes the bad sequence takes: 1 when only the lead is at fault and the next
    // byte is to be read again, 2 when both go together. For an incomplete sequence it is the
    // bytes left at the end.
    int length;
    bool in_section; // the state after the stop
};

// The big5 row "\xA4\xA4\xA4\x80" "c" shows how the columns fit: the first pair is kept as U+4E2D,
// and the second, at offset 2, has a trail without a code, so the length is 2 and 'c' is not
// reached. Literals are broken before a letter or digit that would otherwise be read as part of
// the hex escape, as in "a\x80" "b".
const DecodeCase kDecodeCases[] = {
    // GB 2312 with '~' an ordinary byte.
    {"gb stray 0x80", &kGbk, false, &kGbFiller, "a\x80" "b", "a", Stop::bad_sequence, 1, 1, false},
    {"gb stray 0xFF", &kGbk, false, &kGbFiller, "\xB0\xA1\xFF", "\u554A", Stop::bad_sequence, 2, 1, false},
    {"gb lead before a digit", &kGbk, false, &kGbFiller, "\xB0" "0", "", Stop::bad_sequence, 0, 1, false},
    {"gb lead before a line end", &kGbk, false, &kGbFiller, "x\xB0\n", "x", Stop::bad_sequence, 1, 1, false},
    {"gb lead before 0xFF", &kGbk, false, &kGbFiller, "\xB0\xFF", "", Stop::bad_sequence, 0, 1, false},
    {"gb lead before a tilde", &kGbk, false, &kGbFiller, "~\xB0~{", "~", Stop::bad_sequence, 1, 1, false},
    {"gb pair without a code", &kGbk, false, &kGbFiller, "\xA2\xA1", "", Stop::bad_sequence, 0, 2, false},
    {"gb GBK-only pair", &kGbk, false, &kGbFiller, "z\x81\x40", "z", Stop::bad_sequence, 1, 1, false},
    {"gb pair cut by the end", &kGbk, false, &kGbFiller, "a\xB0\xA1\xB0", "a\u554A", Stop::incomplete, 3, 1, false},
    {"gb tilde escapes nothing", &kGbk, false, &kGbFiller, "~{\xB0", "~{", Stop::incomplete, 2, 1, false},
    // HZ.
    {"hz stray byte", &kGbk, true, &kGbFiller, "~{0!~}\x80", "\u554A", Stop::bad_sequence, 6, 1, false},
    {"hz tilde before a high byte", &kGbk, true, &kGbFiller, "a~\xB0" "b", "a~", Stop::bad_sequence, 2, 1, false},
    {"hz tilde before 0x80", &kGbk, true, &kGbFiller, "~\x80", "~", Stop::bad_sequence, 1, 1, false},
    {"hz section pair without a code", &kGbk, true, &kGbFiller, "~{\x30\x7F", "", Stop::bad_sequence, 2, 2, true},
    {"hz line end as a pair's second byte", &kGbk, true, &kGbFiller, "~{0!0\n", "\u554A", Stop::bad_sequence, 4, 1, true},
    {"hz CR as a pair's second byte", &kGbk, true, &kGbFiller, "~{0\r\n", "", Stop::bad_sequence, 2, 1, true},
    {"hz tilde that opens nothing in a section", &kGbk, true, &kGbFiller, "~{~x", "", Stop::bad_sequence, 2, 2, true},
    {"hz two tildes in a section", &kGbk, true, &kGbFiller, "~{0!~~", "\u554A", Stop::bad_sequence, 4, 2, true},
    {"hz stray pair in a section", &kGbk, true, &kGbFiller, "~{\xB0\xA1\x80\x80", "\u554A", Stop::bad_sequence, 4, 2, true},
    {"hz pair cut in a section", &kGbk, true, &kGbFiller, "~{0!0", "\u554A", Stop::incomplete, 4, 1, true},
    {"hz tilde cut by the end", &kGbk, true, &kGbFiller, "ab~", "ab", Stop::incomplete, 2, 1, false},
    {"hz tilde cut in a section", &kGbk, true, &kGbFiller, "~{0!~", "\u554A", Stop::incomplete, 4, 1, true},
    {"hz escapes before a bad byte", &kGbk, true, &kGbFiller, "~{~}~\n\xFF", "", Stop::bad_sequence, 6, 1, false},
    {"hz lead before a line end", &kGbk, true, &kGbFiller, "\xB0\n", "", Stop::bad_sequence, 0, 1, false},
    {"hz section closed by a line end", &kGbk, true, &kGbFiller, "~{0!\n\xFF", "\u554A\n", Stop::bad_sequence, 5, 1, false},
    // Big5.
    {"big5 stray 0x80", &kBig5, false, &kBig5Filler, "\x80", "", Stop::bad_sequence, 0, 1, false},
    {"big5 stray 0xFF", &kBig5, false, &kBig5Filler, "ab\xFF", "ab", Stop::bad_sequence, 2, 1, false},
    {"big5 lead before a digit", &kBig5, false, &kBig5Filler, "\xA4" "1\xA4\xA4", "", Stop::bad_sequence, 0, 1, false},
    {"big5 pair without a code", &kBig5, false, &kBig5Filler, "\xA4\xA4\xA4\x80" "c", "\u4E2D", Stop::bad_sequence, 2, 2, false},
    {"big5 ETEN gap", &kBig5, false, &kBig5Filler, "\xC8\x76", "", Stop::bad_sequence, 0, 2, false},
    {"big5 last cell", &kBig5, false, &kBig5Filler, "\xFE\xFE", "", Stop::bad_sequence, 0, 2, false},
    {"big5 pair cut by the end", &kBig5, false, &kBig5Filler, "\xA4\xA4\xA4", "\u4E2D", Stop::incomplete, 2, 1, false},
    {"big5 tilde is ordinary", &kBig5, false, &kBig5Filler, "~{\xA4", "~{", Stop::incomplete, 2, 1, false},
    // Unified Hangul Code.
    {"uhc stray 0xFF", &kUhc, false, &kUhcFiller, "\xFF", "", Stop::bad_sequence, 0, 1, false},
    {"uhc lead before a line end", &kUhc, false, &kUhcFiller, "a\xB0\n", "a", Stop::bad_sequence, 1, 1, false},
    {"uhc user-defined row", &kUhc, false, &kUhcFiller, "\xC9\xA1", "", Stop::bad_sequence, 0, 2, false},
    {"uhc euro sign left out", &kUhc, false, &kUhcFiller, "\xB0\xA1\xA2\xE6", "\uAC00", Stop::bad_sequence, 2, 2, false},
    {"uhc pair cut by the end", &kUhc, false, &kUhcFiller, "\x81", "", Stop::incomplete, 0, 1, false},
};

// The same prefix in both encodings. The decoder tests feed `legacy` and expect `utf8`, the
// encoder tests the other way round, so the two must stay in step character for character.
struct Front {
    std::string legacy, utf8;
};

// What goes in front of a case: nothing, runs of pairs and runs of ASCII
// whose lengths put the case at the edges of 16-, 32- and 64-byte blocks.
std::vector<Front> fronts(const Filler& filler) {
    // Starts with one empty Front, not an empty list, so the case is also tried with nothing
    // before it.
    std::vector<Front> all{{}};
    // Pairs are two bytes: 7 and 8 put the case at offsets 14 and 16, 15 to 17 at 30 to 34, and 31
    // to 33 at 62 to 66. These offsets are all even; the odd ones come from the ASCII runs below.
    for (int pairs : {1, 7, 8, 15, 16, 17, 31, 32, 33}) {
        Front f;
        for (int i = 0; i < pairs; ++i) {
            // The HZ cases get these fronts too. Outside a section a pair with its high bits set
            // is read as a character there as well, so the expected UTF-8 is the same and the
            // section stays closed.
            f.legacy += filler.pair;
            f.utf8 += filler.utf8;
        }
        all.push_back(f);
    }
    // One byte below, at and above each block size, so that the case starts as the last byte of a
    // block, as the first of the next, or one further on.
    for (std::size_t ascii : {15, 16, 17, 31, 32, 33, 63, 64, 65}) {
        // ASCII is the same in both encodings, so one string serves as source and as expected
        // output. In HZ this holds because no section is open yet.
        const std::string run(ascii, 'a');
        all.push_back({run, run});
    }
    return all;
}

// Used in failure messages only. It gives the whole outcome of the stop at once, because the
// ASSERT on the kind of stop ends the test before offset and length are compared.
std::string describe(const core_stream::Outcome& o) {
    return std::string(core_stream::name(o.stop)) + " at " + std::to_string(o.offset) +
           ", length " + std::to_string(o.length);
}

// Runs each case behind each front, at each split and with each room, and demands one and the same
// outcome. Take "hz pair cut in a section" behind 15 letters: the source is 20 bytes, and the stop
// must be at 19 with length 1, after the letters and U+554A, with the section still open.
TEST(CoreStopping, DecoderStopsInFrontOfEveryBadSequenceAtEverySplit) {
    const cjk::Kernel kernel = kernels::kernel_under_test();
    for (const DecodeCase& c : kDecodeCases)
        for (const Front& front : fronts(*c.filler)) {
            const std::string text = front.legacy + std::string(c.text);
            const std::string kept = front.utf8 + std::string(c.kept);
            // Both ends are included, so the source is also given undivided. The smallest room, 3,
            // is what one of the test's hanzi or hangul needs in UTF-8; with less, no call could
            // get past it.
            for (std::size_t split = 0; split <= text.size(); ++split)
                for (std::size_t room : {3, 4, 7, 256}) {
                    // Made anew for each run because it carries the decoder's state from call to
                    // call, and that state is examined below. One shared between runs would start
                    // the next text inside a section the last one left open.
                    const core_stream::Decoding decoding{cjk::decoder_for(*c.set->encoding, c.hz_escapes),
                                                         cjk::kStopAtErrors, kernel};
                    const core_stream::Outcome o = core_stream::stream(text, split, room, decoding);
                    const std::string where = std::string(c.name) + " behind " +
                                              std::to_string(front.legacy.size()) + " bytes, split " +
                                              std::to_string(split) + ", room " + std::to_string(room);
                    // Checked first: a fault means a call broke its promises, and the other fields
                    // would then say little about the case.
                    ASSERT_TRUE(o.fault.empty()) << where << ": " << o.fault;
                    ASSERT_EQ(o.stop, c.stop) << where << ": " << describe(o);
                    ASSERT_EQ(o.offset, front.legacy.size() + c.offset) << where;
                    ASSERT_EQ(o.length, c.length) << where;
                    ASSERT_EQ(o.output, kept) << where;
                    // A stop must not change the section state by itself. A caller that goes on
                    // past the sequence needs it to know whether the next bytes are 7-bit pairs or
                    // ASCII.
                    ASSERT_EQ(decoding.state.in_gb_section, c.in_section) << where;
                }
        }
}

// A lead byte before a byte that can be no trail: the faces' reading
// stops in front of the lead byte alone and reads that byte again, so a
// caller that goes on past the lead byte loses nothing; the platform's
// reading (the substituting mode's) takes both as one bad pair.
TEST(CoreStopping, LoneLeadByteLeavesTheByteAfterItToBeReadAgain) {
    const cjk::Kernel kernel = kernels::kernel_under_test();
    const std::string question = "?";
    const struct {
        const char* name;
        const cjk::Encoding* encoding;
        bool hz;
        std::string_view text;
        std::string_view faces; // going on past each bad sequence with '?'
        std::string_view platform;
    } cases[] = {
        {"gb before a digit", &cjk::kGbk, false, "\xB0" "0\xB0\xA1", "?0\u554A", "?\u554A"},
        {"gb before a tilde", &cjk::kGbk, false, "\xB0~", "?~", "?"},
        {"gb before 0x40", &cjk::kGbk, false, "\x81@", "?@", "?"},
        {"gb before 0xFF", &cjk::kGbk, false, "\xB0\xFF" "a", "??a", "?a"},
        {"gb before a high byte below A1", &cjk::kGbk, false, "\xB0\x80" "a", "?a", "?a"},
        {"hz outside a section before a line end", &cjk::kGbk, true, "\xB0\nx", "?\nx", "?x"},
        {"hz outside a section before '~'", &cjk::kGbk, true, "\xB0~x", "?x", "?x"},
        {"hz in a section before a line end", &cjk::kGbk, true, "~{0\n0!", "?\n0!", "?\u554A"},
        {"big5 before a digit", &cjk::kBig5, false, "\xA4" "1\xA4\x40", "?1\u4E00", "?\u4E00"},
        {"big5 before '~'", &cjk::kBig5, false, "\xA4~\xA4\x40", "\u624D\u4E00", "\u624D\u4E00"},
        {"uhc before a line end", &cjk::kUhc, false, "\xB0\n\xB0\xA1", "?\n\uAC00", "?\uAC00"},
        {"uhc before 0xFF", &cjk::kUhc, false, "\xB0\xFF", "??", "?"},
    };
    for (const auto& c : cases)
        for (std::size_t split = 0; split <= c.text.size(); ++split) {
            const core_stream::Decoding faces{cjk::decoder_for(*c.encoding, c.hz),
                                              cjk::kStopAtErrors, kernel};
            const core_stream::Decoding platform{{cjk::decoder_tables(*c.encoding), c.hz}, cjk::kStopAtErrors,
                                                 kernel};
            const core_stream::Outcome a = core_stream::stream(c.text, split, 16, faces, &question);
            const core_stream::Outcome b = core_stream::stream(c.text, split, 16, platform, &question);
            ASSERT_TRUE(a.fault.empty() && b.fault.empty()) << c.name << a.fault << b.fault;
            EXPECT_EQ(a.output, c.faces) << c.name << ", split " << split;
            EXPECT_EQ(b.output, c.platform) << c.name << ", split " << split;
        }
}

// As DecodeCase, for the other direction: `offset` and `length` count UTF-8 bytes, and `kept` is
// in the legacy encoding. For HZ it holds the opening "~{" but no closing "~}", since a stop
// leaves the section as it is.
struct EncodeCase {
    const char* name;
    const cjk::Encoding* encoding;
    cjk::LegacyForm form;
    std::string_view text; // UTF-8
    std::string_view kept; // legacy bytes written before the stop
    Stop stop;
    std::size_t offset;
    int length;
    // The character that has no code, for a caller that wants to report or replace it. It is 0 in
    // the rows for bad and incomplete sequences, where there is no character to name.
    char32_t code_point;
    bool section_open;
};

constexpr auto kPlain = cjk::LegacyForm::plain;
constexpr auto kHz = cjk::LegacyForm::hz;

// Malformed forms that still yield a number are expected as no_code, not as bad_sequence. For
// "\xC3\x41" the lead gives 0xC0 and the second byte adds 0x41 - 0x80, which makes 0x81; masking
// with 0x3F would make 0xC1. The five-byte form has 8 in its second byte, and 8 << 18 is 0x200000.
// A lone surrogate likewise comes out as 0xD800.
const EncodeCase kEncodeCases[] = {
    {"continuation byte", &cjk::kBig5, kPlain, "a\x80" "b", "a", Stop::bad_sequence, 1, 1, 0, false},
    {"0xFE", &cjk::kBig5, kPlain, "\xFE" "a", "", Stop::bad_sequence, 0, 1, 0, false},
    {"0xFF after a hanzi", &cjk::kGbk, kPlain, "\xE4\xB8\x80\xFF", "\xD2\xBB", Stop::bad_sequence, 3, 1, 0, false},
    {"sequence cut by the end", &cjk::kBig5, kPlain, "a\xE4\xB8", "a", Stop::incomplete, 1, 2, 0, false},
    {"four-byte form cut", &cjk::kUhc, kPlain, "\xF0\x9F\x98", "", Stop::incomplete, 0, 3, 0, false},
    {"middle dot in GB 2312", &cjk::kGbk, kPlain, "\xE5\x88\x97\xC2\xB7x", "\xC1\xD0", Stop::no_code, 3, 2, 0xB7, false},
    {"hangul in Big5", &cjk::kBig5, kPlain, "\xEA\xB0\x80", "", Stop::no_code, 0, 3, 0xAC00, false},
    {"beyond the BMP", &cjk::kUhc, kPlain, "\xF0\x9F\x98\x80", "", Stop::no_code, 0, 4, 0x1F600, false},
    {"surrogate", &cjk::kGbk, kPlain, "\xED\xA0\x80", "", Stop::no_code, 0, 3, 0xD800, false},
    {"five-byte form", &cjk::kBig5, kPlain, "\xF8\x88\x80\x80\x80" "B", "", Stop::no_code, 0, 5, 0x200000, false},
    {"bad second byte folded", &cjk::kBig5, kPlain, "\xC3\x41", "", Stop::no_code, 0, 2, 0x81, false},
    {"euro sign in UHC", &cjk::kUhc, kPlain, "\xEC\x95\x88\xE2\x82\xAC", "\xBE\xC8", Stop::no_code, 3, 3, 0x20AC, false},
    {"hz no code in a section", &cjk::kGbk, kHz, "\xE4\xB8\xAD\xC2\xB7", "~{VP", Stop::no_code, 3, 2, 0xB7, true},
    {"hz no code outside", &cjk::kGbk, kHz, "a\xC2\xB7", "a", Stop::no_code, 1, 2, 0xB7, false},
    {"hz bad byte in a section", &cjk::kGbk, kHz, "\xE4\xB8\xAD\x80", "~{VP", Stop::bad_sequence, 3, 1, 0, true},
    {"hz tilde then cut", &cjk::kGbk, kHz, "~\xE4", "~~", Stop::incomplete, 1, 1, 0, false},
};

// U+4E00 in each encoding.
std::string_view code_of_4e00(const cjk::Encoding* e) {
    // Encodings are told apart by address, so the argument must point to one of the core's own
    // objects. Whatever is neither kGbk nor kBig5 gets the Hangul code, so a further encoding
    // needs a branch of its own.
    return e == &cjk::kGbk ? "\xD2\xBB"sv : e == &cjk::kBig5 ? "\xA4\x40"sv : "\xEC\xE9"sv;
}

// The counterpart of the decoder test, run in two error modes. Bytes that form no character, and a
// sequence cut by the end, must stop both modes alike, because there is no character for the
// substitute to stand for.
TEST(CoreStopping, EncoderStopsInFrontOfEveryCharacterWithoutACodeAtEverySplit) {
    const cjk::Kernel kernel = kernels::kernel_under_test();
    for (const EncodeCase& c : kEncodeCases) {
        // Built here and not by fronts(), because the source is now UTF-8, where a hanzi takes
        // three bytes: 16 of them fill 48 source bytes and 32 output bytes.
        std::vector<Front> all{{}};
        for (std::size_t ascii : {15, 16, 17, 31, 32, 33, 63, 64, 65})
            all.push_back({std::string(ascii, 'a'), std::string(ascii, 'a')});
        // Only for the plain form. In HZ a run of hanzi would be written as "~{" and 7-bit pairs
        // and would leave the section open, so neither the raw codes in `legacy` nor the expected
        // `kept` and state would fit.
        if (c.form == kPlain)
            for (int hanzi : {1, 7, 8, 15, 16, 17, 31, 32}) {
                Front f;
                for (int i = 0; i < hanzi; ++i) {
                    f.utf8 += "\xE4\xB8\x80";
                    f.legacy += code_of_4e00(c.encoding);
                }
                all.push_back(f);
            }
        for (const Front& front : all) {
            const std::string text = front.utf8 + std::string(c.text);
            const std::string kept = front.legacy + std::string(c.kept);
            // The no_code cases are left to the stopping mode; the others run in both with the
            // same expectations.
            for (const cjk::ErrorMode errors : {cjk::kStopAtErrors, cjk::substituting('?')}) {
                // The substituting mode stops only at what nothing replaces.
                if (errors.on_error == cjk::OnError::substitute && c.stop == Stop::no_code)
                    continue;
                // A room of 4 is the least that HZ can work with: a hanzi that opens a section
                // needs "~{" and its two bytes together, as does a '~' that closes one and is
                // written as "~}~~".
                for (std::size_t split = 0; split <= text.size(); ++split)
                    for (std::size_t room : {4, 5, 7, 256}) {
                        // The encoder's state lives in this object and must start with no section
                        // open, so it is made inside the innermost loop.
                        const core_stream::Encoding encoding{{c.encoding, cjk::UnicodeForm::utf8, c.form},
                                                             errors, kernel};
                        const core_stream::Outcome o = core_stream::stream(text, split, room, encoding);
                        const std::string where = std::string(c.name) + " behind " +
                                                  std::to_string(front.utf8.size()) + " bytes, split " +
                                                  std::to_string(split) + ", room " + std::to_string(room);
                        ASSERT_TRUE(o.fault.empty()) << where << ": " << o.fault;
                        ASSERT_EQ(o.stop, c.stop) << where << ": " << describe(o);
                        ASSERT_EQ(o.offset, front.utf8.size() + c.offset) << where;
                        ASSERT_EQ(o.length, c.length) << where;
                        ASSERT_EQ(static_cast<std::uint32_t>(o.code_point), c.code_point) << where;
                        // The end of the text is not written here: finish_encoding is not called,
                        // so an open section shows in the state and not as a "~}" in the output.
                        ASSERT_EQ(o.output, kept) << where;
                        ASSERT_EQ(encoding.state.hz_section_open, c.section_open) << where;
                    }
            }
        }
    }
}

// Random text rich in what matters to the decoder and encoder: long runs
// of valid characters (so that the kernels' blocks take them), and every
// kind of bad sequence between.
std::string random_legacy(std::mt19937& rng, const Filler& filler) {
    // Pieces are joined without regard to each other, which makes further cases: a lead at the end
    // of a run can take the first byte of the next piece, and a "~{" changes how everything up to
    // the section's end is read. Some are valid in one table and bad in another.
    static constexpr std::string_view kPieces[] = {
        "\x80", "\xFF", "\xB0" "0", "\xB0\n", "~", "~{", "~}", "~\n", "~~", "~x", "~\xB0", "\n",
        "\xA2\xA1", "\x81\x40", "\xC8\x76", "\xC9\xA1", "\xFE\xFE", "0!", "\xA4\xA4", "a b", "\x30\x7F"};
    std::string text;
    // The length is tested before a piece is added, so a text can pass 600 bytes by up to 77: 599
    // and a run of 39 pairs make 677.
    while (text.size() < 600) {
        // A quarter of the draws are runs of pairs, a quarter runs of ASCII and half single
        // pieces. A run may have length 0 and add nothing; the loop then draws again.
        const unsigned what = rng() % 4;
        if (what == 0) {
            for (unsigned i = rng() % 40; i > 0; --i)
                text += filler.pair;
        } else if (what == 1) {
            // In an open HZ section these letters are read two by two as pairs, and a run of odd
            // length shifts the pairing of what follows.
            text += std::string(rng() % 40, 'q');
        } else {
            text += kPieces[rng() % std::size(kPieces)];
        }
    }
    return text;
}

std::string random_utf8(std::mt19937& rng) {
    // Each piece is a whole sequence or a byte that can start none, so these texts do not end in a
    // cut sequence, unlike those of random_legacy.
    static constexpr std::string_view kPieces[] = {
        "\xE4\xB8\x80", "\xE4\xB8\xAD", "\xEA\xB0\x80", "\xC2\xB7", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
        "\xED\xA0\x80", "\xC3\x41", "\x80", "\xFE", "~", "a", " ", "\n", "\xE3\x80\x81", "\xCE\xB1"};
    std::string text;
    while (text.size() < 600) {
        if (rng() % 3 == 0)
            for (unsigned i = rng() % 30; i > 0; --i)
                text += "\xE5\x95\x8A";
        else
            text += kPieces[rng() % std::size(kPieces)];
    }
    return text;
}

// One call of the substituting mode over the whole text.
template <typename Convert>
std::string substituted_in_one_call(std::string_view text, const Convert& convert) {
    // Room for four bytes per source byte and some to spare, so the single call cannot stop for a
    // full destination: a pair of two bytes gives at most three in UTF-8.
    std::string out(4 * text.size() + 16, '\0');
    const cjk::Progress p = convert(
        std::span<const uchar>(reinterpret_cast<const uchar*>(text.data()), text.size()),
        std::span<uchar>(reinterpret_cast<uchar*>(out.data()), out.size()));
    // Only the count of bytes written is used. If the text ends in a cut sequence, the call leaves
    // it unread and the result simply ends before it.
    out.resize(p.written);
    return out;
}

TEST(CoreStopping, StoppingAndSubstitutingByHandEqualsTheSubstitutingMode) {
    const cjk::Kernel kernel = kernels::kernel_under_test();
    std::mt19937 rng(20);
    const std::string question = "?";
    const struct {
        const TableSet* set;
        bool hz;
        const Filler* filler;
    } decoders[] = {{&kGbk, false, &kGbFiller}, {&kGbk, true, &kGbFiller}, {&kBig5, false, &kBig5Filler},
                    {&kUhc, false, &kUhcFiller}};
    for (int round = 0; round < 300; ++round) {
        for (const auto& d : decoders) {
            const std::string text = random_legacy(rng, *d.filler);
            const core_stream::Decoding substituting{{cjk::decoder_tables(*d.set->encoding), d.hz}, cjk::substituting('?'), kernel};
            const std::string want = substituted_in_one_call(text, substituting);
            const std::string where =
                "round " + std::to_string(round) + ", " + d.set->name + (d.hz ? " hz" : "");
            for (std::size_t room : {7, 4096}) {
                const core_stream::Decoding stopping{{cjk::decoder_tables(*d.set->encoding), d.hz}, cjk::kStopAtErrors, kernel};
                const core_stream::Outcome o = core_stream::stream(text, text.size(), room, stopping, &question);
                ASSERT_TRUE(o.fault.empty()) << o.fault;
                // A sequence cut by the end is left by both.
                ASSERT_EQ(o.output, want) << where;
                ASSERT_EQ(stopping.state.in_gb_section, substituting.state.in_gb_section);
                const core_stream::Decoding counting{{cjk::decoder_tables(*d.set->encoding), d.hz},
                                                     cjk::substituting_counted('?'), kernel};
                const core_stream::Outcome counted = core_stream::stream(text, text.size(), room, counting);
                ASSERT_TRUE(counted.fault.empty()) << counted.fault;
                ASSERT_EQ(counted.output, want) << where;
                ASSERT_EQ(counted.substitutions, o.substitutions) << where;
            }
        }
        const std::string text = random_utf8(rng);
        for (const cjk::Encoding* e : {&cjk::kGbk, &cjk::kBig5, &cjk::kUhc})
            for (const cjk::LegacyForm form : {kPlain, kHz}) {
                if (form == kHz && e != &cjk::kGbk)
                    continue;
                // The substituting mode, call after call past each byte
                // that nothing replaces, as the stopping one goes on.
                const core_stream::Encoding substituting{{e, cjk::UnicodeForm::utf8, form},
                                                         cjk::substituting('?'), kernel};
                const core_stream::Outcome want =
                    core_stream::stream(text, text.size(), 4096, substituting, &question);
                const core_stream::Encoding stopping{{e, cjk::UnicodeForm::utf8, form}, cjk::kStopAtErrors,
                                                     kernel};
                const core_stream::Outcome got = core_stream::stream(text, text.size(), 5, stopping, &question);
                ASSERT_TRUE(want.fault.empty() && got.fault.empty()) << want.fault << got.fault;
                ASSERT_EQ(got.output, want.output) << "round " << round;
                ASSERT_EQ(got.stop, want.stop);
                ASSERT_EQ(stopping.state.hz_section_open, substituting.state.hz_section_open);
                const core_stream::Encoding counting{{e, cjk::UnicodeForm::utf8, form},
                                                     cjk::substituting_counted('?'), kernel};
                const core_stream::Outcome counted =
                    core_stream::stream(text, text.size(), 6, counting, &question);
                ASSERT_TRUE(counted.fault.empty()) << counted.fault;
                ASSERT_EQ(counted.output, want.output) << "round " << round;
                ASSERT_EQ(counted.substitutions, got.substitutions) << "round " << round;
            }
    }
}

// The end of an HZ text closes an open section, and only then; a room too
// small for "~}" keeps the state for the next try.
// A pair of the table, lead and trail from 0xA1 on, whose character takes
// two bytes of UTF-8; the trail the highest such, so that with its high bit
// clear it is still a trail byte, of another character.
std::string pair_of_two_bytes(const cjk::ForwardRow* table) {
    for (unsigned lead = 0xA1; lead <= 0xFE; ++lead)
        for (unsigned trail = 0xFE; trail >= 0xA1; --trail) {
            const std::uint16_t cp = cjk::forward_lookup(table, static_cast<std::uint8_t>(lead),
                                                         static_cast<std::uint8_t>(trail));
            if (cp >= 0x80 && cp < 0x800)
                return {static_cast<char>(lead), static_cast<char>(trail)};
        }
    ADD_FAILURE() << "no pair of two bytes of UTF-8";
    return "";
}

// One call of the core in the substituting mode: its result with the state
// after it and the destination (with what lies beyond the written bytes).
struct SubstitutingCall {
    cjk::Progress p;
    bool in_section;
    std::string dst;
};

std::string progress_mismatch(const SubstitutingCall& got, const SubstitutingCall& want) {
    std::string what;
    if (got.p.consumed != want.p.consumed || got.p.written != want.p.written)
        what += "consumed " + std::to_string(got.p.consumed) + " for " +
                std::to_string(want.p.consumed) + ", wrote " + std::to_string(got.p.written) +
                " for " + std::to_string(want.p.written) + "; ";
    if (got.p.stop != want.p.stop || got.p.length != want.p.length)
        what += std::string(core_stream::name(got.p.stop)) + " (" +
                std::to_string(got.p.length) + ") for " + core_stream::name(want.p.stop) + " (" +
                std::to_string(want.p.length) + "); ";
    if (got.in_section != want.in_section)
        what += "state differs; ";
    if (got.dst != want.dst)
        what += "destination differs";
    return what;
}

TEST(CoreStopping, SubstitutingCallsEndAsTheScalarCoreTellsThem) {
    const cjk::Kernel kernel = kernels::kernel_under_test();
    constexpr std::size_t kRooms[] = {1, 2, 3, 4, 5, 7, 64, 256};
    auto decode = [](cjk::Kernel k, const DecodeCase& c, std::string_view src, std::size_t room,
                     bool in_section) {
        const std::vector<uchar> source(src.begin(), src.end()); // exact size, for ASan
        SubstitutingCall call{{}, in_section, std::string(room + 8, '\xA5')};
        cjk::DecodeState state{in_section};
        call.p = cjk::decode({cjk::decoder_tables(*c.set->encoding), c.hz_escapes}, source,
                             {reinterpret_cast<uchar*>(call.dst.data()), room}, state,
                             cjk::substituting('?'), k);
        call.in_section = state.in_gb_section;
        return call;
    };
    // Besides the bad sequences, pairs whose characters take two bytes of
    // UTF-8 and three, so that small rooms fit one and not the other, in
    // plain text and (read with the high bit set) in a section.
    std::vector<std::string> texts[std::size(kDecodeCases)];
    for (std::size_t i = 0; i < std::size(kDecodeCases); ++i) {
        const DecodeCase& c = kDecodeCases[i];
        for (const Front& front : fronts(*c.filler))
            texts[i].push_back(front.legacy + std::string(c.text));
        const std::string two = pair_of_two_bytes(c.set->forward);
        const std::string seven{static_cast<char>(two[0] & 0x7F), static_cast<char>(two[1] & 0x7F)};
        const std::string three(c.filler->pair);
        for (const std::string& t : {two + three + two, "a" + two + two, three + two + "\n" + two,
                                     seven + seven, "~{" + seven + "~}a" + seven})
            texts[i].push_back(t);
    }
    for (std::size_t i = 0; i < std::size(kDecodeCases); ++i)
        for (const std::string& text : texts[i]) {
            const DecodeCase& c = kDecodeCases[i];
            for (std::size_t length = 0; length <= text.size(); ++length)
                for (std::size_t room : kRooms)
                    for (bool in_section : {false, true}) {
                        const std::string_view src = std::string_view(text).substr(0, length);
                        const std::string mismatch =
                            progress_mismatch(decode(kernel, c, src, room, in_section),
                                              decode(cjk::Kernel::scalar, c, src, room, in_section));
                        ASSERT_TRUE(mismatch.empty())
                            << c.name << ", text " << testing::PrintToString(text) << ", "
                            << length << " bytes of source, room " << room
                            << (in_section ? ", in a section: " : ": ") << mismatch;
                    }
        }

    // UTF-8 into each encoding: characters with and without a code, forms
    // of every length, bytes that begin none, cut at every length.
    constexpr std::string_view kEncodeTexts[] = {
        "a\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\x80\xF0\x9F\x98\x80z",
        "\xC2\xB7\xE4\xB8\x80\x80\xE4\xB8\x80", "\xE4\xB8\x80\xEC\x95\x88\xFF\xE2\x82\xAC",
        "\xF8\x88\x80\x80\x80\xE4\xB8\x80"};
    auto encode = [](cjk::Kernel k, const cjk::Encoding& e, std::string_view src,
                     std::size_t room) {
        const std::vector<uchar> source(src.begin(), src.end());
        SubstitutingCall call{{}, false, std::string(room + 8, '\xA5')};
        cjk::EncodeState state;
        call.p = cjk::encode({&e}, source, {reinterpret_cast<uchar*>(call.dst.data()), room},
                             state, cjk::substituting('?'), k);
        return call;
    };
    for (const TableSet* set : {&kGbk, &kBig5, &kUhc})
        for (std::string_view tail : kEncodeTexts)
            for (std::size_t hanzi : {0, 7, 16, 21, 33}) {
                std::string text;
                for (std::size_t i = 0; i < hanzi; ++i)
                    text += "\xE4\xB8\x80";
                text += tail;
                for (std::size_t length = 0; length <= text.size(); ++length)
                    for (std::size_t room : kRooms) {
                        const std::string_view src = std::string_view(text).substr(0, length);
                        const std::string mismatch =
                            progress_mismatch(encode(kernel, *set->encoding, src, room),
                                              encode(cjk::Kernel::scalar, *set->encoding, src, room));
                        ASSERT_TRUE(mismatch.empty())
                            << set->name << ", " << hanzi << " hanzi in front, " << length
                            << " bytes of source, room " << room << ": " << mismatch;
                    }
            }
}

// The end of an HZ text closes an open section, and only then; a room too
// small for "~}" keeps the state for the next try.
TEST(CoreStopping, FinishingHzClosesAnOpenSection) {
    const cjk::Encoder hz{&cjk::kGbk, cjk::UnicodeForm::utf8, kHz};
    uchar out[4] = {};
    // Set by hand to the state left after a hanzi, so that the end can be tried without converting
    // a text first.
    cjk::EncodeState open{true};
    // One byte cannot hold "~}", and half of it must not be written: the call reports a full
    // destination and leaves the section open, so it can be repeated with more room.
    EXPECT_EQ(cjk::finish_encoding(hz, std::span<uchar>(out, 1), open).stop, Stop::destination_full);
    EXPECT_TRUE(open.hz_section_open);
    const cjk::Progress closed = cjk::finish_encoding(hz, out, open);
    EXPECT_EQ(closed.stop, Stop::source_used_up);
    ASSERT_EQ(closed.written, 2u);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(out), 2), "~}");
    EXPECT_FALSE(open.hz_section_open);
    // The call before cleared the state, so ending the text a second time adds no second "~}".
    EXPECT_EQ(cjk::finish_encoding(hz, out, open).written, 0u);
    cjk::EncodeState plain_state{};
    // With no section open, the plain encoder has nothing to write at the end either, so callers
    // can finish a text the same way in both forms.
    EXPECT_EQ(cjk::finish_encoding({&cjk::kGbk}, out, plain_state).written, 0u);
}

} // namespace
