// The encoding detector: a table of texts and what it must say of each, the
// rules for a prefix of a longer text, and its character classes held to the
// counts the generator derived its weights from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "cjkcodeshims.h"
#include "cjkconv/detect.h"
#include "cjkconv/detect_evidence.h"
#include "cjkconv/detect_foreign.h"

namespace {

using cjkconv::Detection;
using cjkconv::describe;
using cjkconv::detect_encoding;

std::span<const unsigned char> bytes_of(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

std::string detected(const std::string& text) { return describe(detect_encoding(bytes_of(text), true)); }

std::string read_from(const char* variable, const std::string& name) {
    const char* folder = std::getenv(variable);
    if (folder == nullptr) {
        ADD_FAILURE() << variable << " is not set";
        return {};
    }
    std::ifstream in(std::string(folder) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string sample(const char* name) { return read_from("CJK_SAMPLES_DIR", name); }

// tests/detect_fixtures/, written by tools/gen_detect_fixtures.py.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(CJK_DETECT_FIXTURES_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

bool names_one_of_ours(const std::string& answer) { return answer.rfind("unknown", 0) != 0; }

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

struct Case {
    const char* what;
    std::string text;
    const char* expected;
};

void expect_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        EXPECT_EQ(detected(c.text), c.expected) << c.what;
}

TEST(Detect, SamplesWholeAndSliced) {
    std::vector<Case> cases;
    const struct {
        const char* file;
        const char* encoding;
    } samples[] = {
        {"zh-hans.gb2312.txt", "gb2312"}, {"zh-hans-hz.hz.txt", "hz"},   {"zh-hant.big5.txt", "big5"},
        {"ko.uhc.txt", "uhc"},            {"ko.utf-8.txt", "utf-8"},     {"zh-hans.utf-8.txt", "utf-8"},
        {"zh-hant.utf-8.txt", "utf-8"},   {"zh-hans-hz.utf-8.txt", "utf-8"},
    };
    for (const auto& s : samples) {
        const std::string text = sample(s.file);
        cases.push_back({s.file, text, s.encoding});
        cases.push_back({s.file, first_line(text), s.encoding});
    }
    // Slices at character boundaries, a dozen characters or so.
    cases.push_back({"gb2312 slice", sample("zh-hans.gb2312.txt").substr(39, 24), "gb2312"});
    cases.push_back({"big5 slice", sample("zh-hant.big5.txt").substr(43, 24), "big5"});
    cases.push_back({"uhc slice", sample("ko.uhc.txt").substr(33, 22), "uhc"});
    const std::string hz = sample("zh-hans-hz.hz.txt");
    cases.push_back({"hz, second line", first_line(hz.substr(hz.find('\n') + 1)), "hz"});
    expect_cases(cases);
}

TEST(Detect, SevenBitText) {
    expect_cases({
        {"empty", "", "utf-8"},
        {"ascii", "Plain ASCII text, with a few symbols: {}[]#$%^&*.\n", "utf-8"},
        // Tildes and braces that are no HZ: ASCII stays ASCII.
        {"ascii with tildes", "a~~b, x~\ny, ~{ obj }\n", "utf-8"},
        {"ascii with ~{ and no text", "cp ~{x}~ ~{~}\n", "utf-8"},
        // An English sentence with two short HZ sections: you hao, shi jie.
        {"hz, few escapes", "Plain text, then ~{Dc:C~} and ~{J@=g~} here.", "hz"},
        {"hz, one section", "Hello ~{Dc:C~} world", "hz"},
        // One symbol in a section is too little to call it HZ.
        {"hz, one full stop", "Done~{!#~}\n", "unknown (utf-8 or hz)"},
    });
}

TEST(Detect, Utf8AndTextInNoneOfTheEncodings) {
    expect_cases({
        {"utf-8 chinese", "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C", "utf-8"},
        {"utf-8 with a BOM", "\xEF\xBB\xBFhello", "utf-8"},
        {"utf-8 french", "caf\xC3\xA9 cr\xC3\xA8me", "utf-8"},
        // Greek alpha, beta, gamma: two-byte forms that are also hanzi or
        // hanja of each double-byte code set, so the short text cannot be
        // told, and every encoding that reads it is named.
        {"utf-8 greek, short", "\xCE\xB1\xCE\xB2\xCE\xB3", "unknown (utf-8, gb2312, big5 or uhc)"},
        // Cyrillic: continuation bytes below 0xA1 are no double-byte text.
        {"utf-8 russian", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "utf-8"},
        {"latin-1", "\xC7" "a co\xFBte tr\xE8s cher, na\xEFve \xE9l\xE8ve.", "unknown (looks like windows-1252)"},
        // "nihongo no tekisuto desu." in Shift_JIS.
        {"shift_jis",
         "\x93\xFA\x96{\x8C\xEA\x82\xCC\x83" "e\x83L\x83X\x83g\x82\xC5\x82\xB7\x81" "B",
         "unknown (looks like shift_jis)"},
        // Kanji alone, names the frequent kanji of manuals and messages
        // mostly lack ("Chiyoda, Tokyo"): still Japanese, not Chinese.
        {"euc-jp kanji alone", "\xC5\xEC\xB5\xFE\xC5\xD4\xC0\xE9\xC2\xE5\xC5\xC4\xB6\xE8",
         "unknown (looks like euc-jp)"},
        {"stray bytes", "\x80\x80\xFF\xFF\x80", "unknown"},
        // The start of a character that the end cuts short is UTF-8 as far as
        // it goes, and a pair of each double-byte code set too.
        {"utf-8 cut inside a character", "abc\xE4\xBD", "unknown (utf-8, gb2312, big5 or uhc)"},
    });
}

TEST(Detect, TextsValidInTwoEncodings) {
    expect_cases({
        // Korean is always valid GB 2312 (its hangul rows are hanzi there),
        // and this line is valid Big5 too.
        {"uhc also gb2312 and big5",
         "\xBA\xBD\xC0\xCC \xBF\xC0\xB8\xE9 \xBB\xEA\xB0\xFA \xB5\xE9\xBF\xA1 \xB2\xC9\xC0\xCC "
         "\xC7\xCC\xB4\xCF\xB4\xD9.",
         "uhc"},
        // GB 2312 that is valid UHC as well.
        {"gb2312 also uhc", "\xB4\xBA\xCC\xEC\xB5\xC4\xD4\xE7\xB3\xBF\xA3\xAC\xD0\xA1\xBA\xD3", "gb2312"},
        // A plain GB 2312 '~' is no escape, and "~2" begins nothing.
        {"gb2312 with a tilde",
         "\xCE\xC2\xB6\xC8\xCA\xC7 15~20 \xB6\xC8\xA3\xAC\xBF\xC9\xD2\xD4\xC8\xA5\xB9\xAB\xD4\xB0\xA1\xA3",
         "gb2312"},
        // Nor does "~{": read as an escape, it would swallow the rest.
        {"gb2312 with ~{",
         "\xCE\xC2\xB6\xC8 ~{x}~ \xB6\xC8\xA3\xAC\xBF\xC9\xD2\xD4\xC8\xA5\xB9\xAB\xD4\xB0\xA1\xA3",
         "gb2312"},
        // Place names one a line ("Lublin province", "Luton"...): EUC-JP
        // reads every pair as a kanji too, but as kanji that Japanese text
        // seldom has, where GB 2312 reads common hanzi.
        {"gb2312 place names",
         "\n\xC2\xAC\xB2\xBC\xC1\xD6\xCA\xA1\n\xC2\xAC\xB0\xEE\xB2\xA9\n\xC2\xAC\xB2\xBC\xCB\xB9\xBF\xA8"
         "\xCA\xA1\n\xC2\xAC\xBF\xA8\n\xC2\xAC\xBF\xC6\xCE\xAC\xB2\xEC\n\xC2\xAC\xC8\xF8\xBF\xA8\xCA\xA1\n"
         "\xC2\xAC\xB6\xD9\n",
         "gb2312"},
        // Fullwidth letters alone: GB 2312 and UHC (and EUC-JP) read them
        // alike, one reading, though no likelier than random bytes; KOI8-R
        // and windows-874 read the bytes as letters about as well, so it is
        // not named, but it is the one of ours that reads them.  Shift_JIS
        // reads every byte as a half-width katakana, one byte each, which is
        // no text of it.
        {"fullwidth letters alone", "\xA3\xC1\xA3\xC2\xA3\xC3\xA3\xC4\xA3\xC5\xA3\xC6\xA3\xC7\xA3\xC8",
         "unknown (gb2312)"},
        {"fullwidth phone number", "\xA3\xD4\xA3\xC5\xA3\xCC\xA3\xBA\xA3\xB0\xA3\xB3", "unknown (gb2312)"},
        // A lone ellipsis or less-or-equal sign in GB 2312 is another
        // symbol in Big5 (a number sign, a nearly-equal sign) and in UHC (a
        // tilde, a black circle): three texts, each named.
        {"gb2312 ellipsis between ascii", "Loading\xA1\xAD please wait", "unknown (gb2312, big5 or uhc)"},
        {"gb2312 less or equal between ascii", "x \xA1\xDC 5", "unknown (gb2312, big5 or uhc)"},
        // Too short to tell: two Big5 hanzi that are two UHC hiragana.
        {"big5 or uhc", "\xAA\xA1\xAA\xA2", "unknown (big5 or uhc)"},
        // One pair, a hanzi in GB 2312 and Big5, a syllable in UHC.
        {"one pair", "\xB0\xA1", "unknown (gb2312, big5 or uhc)"},
        // Symbols are in all three code sets: these are the ideographic
        // full stop in GB 2312 and UHC (and EUC-JP), a small form in Big5.
        // GB 2312, UHC and EUC-JP read them alike, which makes them one
        // reading, named by the first of ours; Big5's is far behind.
        {"symbols alone", "\xA1\xA3\xA1\xA3\xA1\xA3", "gb2312"},
        // GB 2312's hiragana, where EUC-JP has them: EUC-JP reading them
        // alike is no evidence against GB 2312, and Big5 and UHC read
        // other letters, so all three are named.
        {"hiragana that euc-jp reads alike", "\xA4\xA2\xA4\xEA\xA4\xAC\xA4\xC8\xA4\xA6",
         "unknown (gb2312, big5 or uhc)"},
        // Symbol rows of one code set are common hanzi in Big5: letters with
        // accents, Greek and Cyrillic in GB 2312 ("àén ΣlP□ Русский"), and
        // in UHC; a string of UHC symbols.  Big5 finds frequent hanzi in
        // each, but the same bytes are symbols alone elsewhere.
        {"gb2312 greek and cyrillic",
         "IsPrintable(\"\xA8\xA4\xA8\xA6n \xA6\xB2lP\xA1\xF5 \xA7\xB2\xA7\xE5\xA7\xE3\xA7\xE3"
         "\xA7\xDC\xA7\xDA\xA7\xDB\")",
         "unknown (gb2312, big5 or uhc)"},
        {"uhc greek and cyrillic",
         "IsPrintable(\"n \xA5\xD2lP\xA1\xE0 \xAC\xB2\xAC\xE5\xAC\xE3\xAC\xE3\xAC\xDC\xAC\xDA"
         "\xAC\xDB\")",
         "unknown (big5 or uhc)"},
        // The string of UHC symbols is Thai consonants and vowels in
        // windows-874 as well, which reads it better than any of ours.
        {"uhc symbols",
         "HashStr(\"\xA9\xAB\xA2\xB2\xA2\xAE\xA2\xE2\xA1\xC4\xA1\xD7\xA2\xD2\xA8\xA3\xA8\xAC"
         "\xA1\xC1\xA9\xAB\xA2\xB2\xA2\xA5\xA2\xD3\xA1\xA7\xA1\xE0\xA9\xAA\xA5\xF0\")",
         "unknown (looks like windows-874)"},
    });
}

// When two readings are one: the same characters from every pair, and
// what breaks that (one pair read otherwise, past the first batch; a pair
// that is no cell of JIS X 0208).  A pair the end cuts is left out.
TEST(Detect, ReadingsThatAreTheSameCharacters) {
    using cjkconv::detect::kBig5Table;
    using cjkconv::detect::kGbTable;
    using cjkconv::detect::kUhcTable;
    std::string many;
    for (int i = 0; i < 600; ++i)
        many += "\xA3\xC1 ";
    const struct {
        const char* name;
        cjkconv::detect::Table a, b;
        std::string text;
        bool same;
    } tables[] = {
        {"quotation marks", kGbTable, kUhcTable, "Returns \xA1\xB0true\xA1\xB1.", true},
        {"a hanzi and a syllable", kGbTable, kUhcTable, "\xA1\xB0\xB0\xA1\xA1\xB1", false},
        {"full stop and small form", kGbTable, kBig5Table, "\xA1\xA3", false},
        {"cut lead left out", kGbTable, kUhcTable, "\xA3\xC1\xB0", true},
        {"many pairs", kGbTable, kUhcTable, many, true},
        {"one pair otherwise past the first batch", kGbTable, kUhcTable, many + "\xB0\xA1", false},
        {"one pair otherwise in the first batch", kGbTable, kUhcTable, "\xB0\xA1" + many, false},
        {"big5 and uhc apart", kBig5Table, kUhcTable, "\xAA\xA1\xAA\xA2", false},
    };
    for (const auto& c : tables)
        EXPECT_EQ(cjkconv::detect::same_characters(c.a, c.b, bytes_of(c.text)), c.same) << c.name;
    const unsigned gb = 1u << kGbTable, uhc = 1u << kUhcTable;
    const struct {
        const char* name;
        std::string text;
        unsigned same_as;
    } euc_jp[] = {
        {"fullwidth letters", "x \xA3\xC1\xA3\xE2 y", gb | uhc},
        {"hiragana", "\xA4\xA2\xA4\xEA", gb},
        {"hiragana then a kanji", "\xA4\xA2\xB0\xA1", 0},
        {"halfwidth katakana", "\xA3\xC1\x8E\xB1", 0},
        {"cut pair left out", "\xA3\xC1\xA4", gb | uhc},
    };
    for (const auto& c : euc_jp)
        EXPECT_EQ(cjkconv::detect::euc_jp_same_as(bytes_of(c.text)), c.same_as) << c.name;
}

// Texts in encodings that look like ours: the whole text is recognised for
// what it is, and no line of it, nor any prefix, is named one of ours.
TEST(Detect, OtherEncodingsAreNeverOurs) {
    const struct {
        const char* file;
        const char* answer;
    } fixtures[] = {
        {"ja.euc-jp.txt", "unknown (looks like euc-jp)"},
        {"ja.shift_jis.txt", "unknown (looks like shift_jis)"},
        {"ru.windows-1251.txt", "unknown (looks like windows-1251)"},
        {"ru.koi8-r.txt", "unknown (looks like koi8-r)"},
        {"el.iso-8859-7.txt", "unknown (looks like iso-8859-7)"},
        {"de.windows-1252.txt", "unknown (looks like windows-1252)"},
        {"zh-hant.gbk.txt", "unknown (looks like gbk)"},
        {"zh-hans-ko.gb18030.txt", "unknown (looks like gb18030)"},
        {"ko.johab.txt", "unknown (looks like johab)"},
        {"ja.iso-2022-jp.txt", "unknown (looks like iso-2022-jp)"},
        {"ko.iso-2022-kr.txt", "unknown (looks like iso-2022-kr)"},
        {"ja.utf-16le.txt", "unknown (looks like utf-16le)"},
        {"ru.utf-16be.txt", "unknown (looks like utf-16be)"},
        {"th.windows-874.txt", "unknown (looks like windows-874)"},
    };
    for (const auto& f : fixtures) {
        const std::string text = fixture(f.file);
        EXPECT_EQ(detected(text), f.answer) << f.file;
        // Lines of plain ASCII (in a German text, say) are UTF-8 indeed.
        for (const std::string& line : lines_of(text)) {
            if (cjkconv::detect::ascii_prefix_length(bytes_of(line)) < line.size()) {
                EXPECT_FALSE(names_one_of_ours(detected(line))) << f.file << ": " << line;
            }
        }
        for (std::size_t length = 24; length < text.size(); length += 5) {
            const std::string prefix = text.substr(0, length);
            if (cjkconv::detect::ascii_prefix_length(bytes_of(prefix)) < prefix.size()) {
                EXPECT_FALSE(names_one_of_ours(detected(prefix))) << f.file << ", " << length << " bytes";
            }
        }
    }
    // Terminal colours are no ISO-2022 escapes.
    EXPECT_EQ(detected("\x1B[1;31mred\x1B[0m and plain\n"), "utf-8");
    // UTF-16 of ASCII and two rare hanzi (U+4E02, U+4E04): bytes all below
    // 0x80, zero bytes on one side.
    EXPECT_EQ(detected(std::string("n\0a\0m\0e\0:\0 \0\x02N\x04N", 16)), "unknown (looks like utf-16le)");
    EXPECT_EQ(detected(std::string("\0n\0a\0m\0e\0:\0 N\x02N\x04", 16)), "unknown (looks like utf-16be)");
}

// Texts in single-byte code pages, the whole text and every stretch of it
// of 10 to 40 bytes (each byte is a character): runs of their letters form
// valid Big5 or GB 2312 pairs, each an odd character, which must not be
// enough to name one of ours.  CP866 and windows-1250 the detector does not
// recognise, windows-874 (Thai) it does.
TEST(Detect, StretchesOfSingleByteTextAreNeverOurs) {
    for (const char* file : {"ru.cp866.txt", "pl.windows-1250.txt", "th.windows-874.txt"}) {
        const std::string text = fixture(file);
        EXPECT_FALSE(names_one_of_ours(detected(text))) << file;
        for (std::size_t length = 10; length <= 40; ++length) {
            for (std::size_t at = 0; at + length <= text.size(); ++at) {
                const std::string stretch = text.substr(at, length);
                if (cjkconv::detect::ascii_prefix_length(bytes_of(stretch)) < stretch.size()) {
                    EXPECT_FALSE(names_one_of_ours(detected(stretch)))
                        << file << ", " << length << " bytes from " << at << ": " << detected(stretch);
                }
            }
        }
    }
}

// Mostly-English text whose only wide characters are typographic
// punctuation between ASCII: the code set that reads them as the quotes
// and dashes such text has is named, though another reads them as symbols.
TEST(Detect, MostlyEnglishWithLonePunctuation) {
    expect_cases({
        {"big5 quotation marks", "Enter the value in the \xA1\xA7Name\xA1\xA8 box.\n", "big5"},
        {"big5 en dash", "Select the cells \xA1\x56 then press Enter.\n", "big5"},
        {"uhc apostrophe and ellipsis", "The list shows Joe\xA1\xAFs entries \xA1\xA6\n", "uhc"},
        // The ellipsis glued to the word before it: Korean texts seldom
        // have it so, and Big5 reads it as an apostrophe that ends a word,
        // as odd there.
        {"uhc ellipsis after a word", "The list shows Joe\xA1\xAFs entries\xA1\xA6\n",
         "unknown (gb2312, big5 or uhc)"},
        // The same quotation marks in GB 2312 and UHC: the two read the
        // text as the same characters, one reading that either converts
        // alike (the first of them, GB 2312, is named), and far ahead of
        // Big5's symbols.
        {"gb2312 and uhc quotation marks", "Returns \xA1\xB0true\xA1\xB1.\n", "gb2312"},
        // The same marks around a pair that each of ours reads as another
        // letter (two hanzi, a hangul syllable): all three are named.
        {"quotation marks around a pair read three ways", "Returns \xA1\xB0\xB0\xA1\xA1\xB1.\n",
         "unknown (gb2312, big5 or uhc)"},
        // UHC quotation marks, middle dots and a square: GB 2312 reads the
        // marks alike, which is no evidence for either, and the rest as
        // other symbols; a middle dot between letters is UHC's text.
        {"uhc symbols that gb2312 reads too",
         "for example \xA1\xB0tuggummi\xA1\xB1, paral\xA1\xA4[1]lel results in \xA1\xB0paral- lel\xA1\xB1 "
         "of the word \xA1\xB0paral\xA1\xA4lel\xA1\xB1, and cafee[2\xA1\xE0]tje.",
         "uhc"},
    });
}

// A lone character weighs by what touches it: the same bytes are Big5's
// apostrophe between the letters of a word, and UHC's ellipsis between
// spaces, as each one's mostly-English text has them.
TEST(Detect, LoneCharacterWeighsByWhatTouchesIt) {
    expect_cases({
        {"between letters", "Open Joe\xA1\xA6s files and Ann\xA1\xA6s notes.\n", "big5"},
        {"between spaces", "Number 1 [; \xA1\xA6 [; Number 255]] and String 1 [; \xA1\xA6 [; String 255]]\n",
         "uhc"},
        {"opening quotation mark before a letter", "Enter the value in the \xA1\xA7Name\xA1\xA8 box.\n", "big5"},
    });
}

// Johab's bit fields, against Python's johab codec.
TEST(Detect, JohabSyllables) {
    const struct {
        unsigned code;
        char32_t syllable;
    } cases[] = {
        {0x8861, 0xAC00}, {0x8862, 0xAC01}, {0xD3BD, 0xD7A3}, {0xD065, 0xD55C},
        {0x8B69, 0xAE00}, {0xA6CA, 0xBDC1}, {0x99B1, 0xB620},
        {0x8841, 0}, // fill initial, medial and final: no syllable
        {0x8441, 0}, // a fill initial
    };
    for (const auto& c : cases)
        EXPECT_EQ(cjkconv::detect::johab_syllable(c.code), c.syllable) << std::hex << c.code;
}

// Valid in one of ours alone, though unlike the text the weights expect
// (Korean with many hanja): that one, line by line too.
TEST(Detect, TextOfOneEncodingAlone) {
    const std::string hanja = fixture("ko-hanja.uhc.txt");
    EXPECT_EQ(detected(hanja), "uhc");
    for (const std::string& line : lines_of(hanja))
        EXPECT_EQ(detected(line), "uhc") << line;
}

// `head -c` of a text: a character cut short at the end does not count
// against the encoding, at any length.
TEST(Detect, TextCutOffAnywhere) {
    const struct {
        const char* file;
        const char* encoding;
        std::size_t shortest;
    } samples[] = {
        // From the second character on (from about the tenth for the
        // double-byte sets, where one or two characters read as several).
        {"zh-hans.utf-8.txt", "utf-8", 6},  {"ko.utf-8.txt", "utf-8", 6},
        {"zh-hant.utf-8.txt", "utf-8", 6},  {"zh-hant.big5.txt", "big5", 20},
        {"zh-hans.gb2312.txt", "gb2312", 20}, {"ko.uhc.txt", "uhc", 20},
    };
    for (const auto& s : samples) {
        const std::string text = sample(s.file);
        for (std::size_t length = s.shortest; length <= text.size(); ++length)
            EXPECT_EQ(detected(text.substr(0, length)), s.encoding) << s.file << ", " << length << " bytes";
    }
}

TEST(Detect, CharacterCutByTheEnd) {
    // Spring morning, then the first byte of another character.
    const std::string morning = "\xB4\xBA\xCC\xEC\xB5\xC4\xD4\xE7\xB3\xBF";
    EXPECT_EQ(detected(morning), "gb2312");
    // A text cut off after a lead byte is still the text it was.
    EXPECT_EQ(detected(morning + "\xB4"), "gb2312");
    // A prefix that stops inside a character: the character is left out.
    std::string prefix = "a";
    while (prefix.size() + morning.size() < 4096)
        prefix += morning;
    while (prefix.size() < 4095)
        prefix += "\xA1\xA3"; // ideographic full stops
    prefix += "\xB4";
    ASSERT_EQ(prefix.size(), 4096u);
    EXPECT_EQ(describe(detect_encoding(bytes_of(prefix), false)), "gb2312");
}

std::string repeated(const std::string& text, std::size_t size) {
    if (text.empty())
        return text;
    std::string out;
    while (out.size() < size)
        out += text;
    out.resize(size);
    return out;
}

TEST(Detect, PrefixOfALongerText) {
    const std::string gb = sample("zh-hans.gb2312.txt");
    const std::string ascii(6000, 'a');
    const struct {
        const char* what;
        std::string text;
        const char* expected;
    } texts[] = {
        {"gb2312", repeated(gb, 100000), "gb2312"},
        {"ascii, then gb2312", ascii + repeated(gb, 20000), "gb2312"},
        {"ascii only", repeated("ascii text\n", 70000), "utf-8"},
        // Past the first 64 KiB nothing counts.
        {"ascii, gb2312 after 64 KiB", repeated("x", cjkconv::kDetectWindow) + gb, "utf-8"},
    };
    for (const auto& t : texts) {
        const auto all = bytes_of(t.text);
        const Detection whole = detect_encoding(all, true);
        EXPECT_EQ(describe(whole), t.expected) << t.what;
        // A caller that streams asks with what it has, then with as much as
        // it was told to get, and ends with the same answer.
        std::size_t have = 1000;
        for (;;) {
            const Detection d = detect_encoding(all.first(std::min(have, all.size())), have >= all.size());
            if (d.verdict != Detection::Verdict::need_more) {
                EXPECT_EQ(describe(d), describe(whole)) << t.what << " after " << have << " bytes";
                break;
            }
            ASSERT_GT(d.bytes_wanted, have) << t.what;
            ASSERT_LE(d.bytes_wanted, cjkconv::kDetectWindow) << t.what;
            have = d.bytes_wanted;
        }
    }
    // Clear text is decided from its first 4 KiB.
    const std::string clear = repeated(gb, 4096);
    EXPECT_EQ(describe(detect_encoding(bytes_of(clear), false)), "gb2312");
    // ASCII can still turn out to be anything.
    EXPECT_EQ(detect_encoding(bytes_of(ascii), false).verdict, Detection::Verdict::need_more);
}

// A reading handed longer and longer prefixes of a text goes on from where
// it stopped; at every prefix its evidence is what reading that prefix
// whole gives.  Prefixes end anywhere: inside pairs, four-byte forms,
// UTF-8 sequences, surrogate pairs and "~{" escapes.
TEST(Detect, ReadingsGoOnFromWhereTheyStopped) {
    using namespace cjkconv::detect;
    const auto same = [](const Evidence& a, const Evidence& b) {
        return a.score == b.score && a.characters == b.characters && a.letters == b.letters &&
               a.invalid == b.invalid;
    };
    const std::string texts[] = {
        sample("zh-hans.gb2312.txt"), sample("zh-hant.big5.txt"), sample("ko.uhc.txt"),
        sample("zh-hans.utf-8.txt"), sample("zh-hans-hz.hz.txt"), fixture("zh-hant.gbk.txt"),
        fixture("zh-hans-ko.gb18030.txt"), fixture("ja.euc-jp.txt"), fixture("ja.shift_jis.txt"),
        fixture("ko.johab.txt"), fixture("ja.utf-16le.txt"), fixture("ru.windows-1251.txt"),
        // A lead byte before '~', and ASCII long enough to be passed over.
        "\xB4~\xBA" + std::string(300, 'x') + "\xB4\xBA ~~ \xCC\xEC",
    };
    for (const std::string& text : texts) {
        const std::string start = text.substr(0, 1500);
        const auto all = bytes_of(start);
        for (const std::size_t step : {1u, 7u, 64u}) {
            TableReading tables[] = {{kGbTable, false}, {kBig5Table, false}, {kUhcTable, false}, {kGbTable, true}};
            GbkReading gbk;
            Utf8Reading utf8;
            ForeignReadings foreign;
            for (std::size_t size = std::min(step, all.size());; size = std::min(size + step, all.size())) {
                const auto prefix = all.first(size);
                for (int t = 0; t < 4; ++t) {
                    tables[t].advance(prefix);
                    const Evidence whole = read_as_table(static_cast<Table>(t % 3), t == 3, prefix);
                    ASSERT_TRUE(same(tables[t].evidence(), whole)) << "table " << t << ", " << size << " bytes";
                }
                utf8.advance(prefix);
                const Utf8Form form = check_utf8(prefix);
                ASSERT_TRUE(utf8.form().valid == form.valid && utf8.form().score == form.score &&
                            utf8.form().multibyte == form.multibyte)
                    << size << " bytes";
                foreign.advance(prefix);
                const auto readings = foreign.readings();
                const auto wholes = read_foreign(prefix);
                for (std::size_t r = 0; r < readings.size(); ++r)
                    ASSERT_TRUE(same(readings[r].evidence, wholes[r].evidence))
                        << cjkconv::foreign_name(readings[r].encoding) << ", " << size << " bytes";
                // GBK stops once hopeless, told after each piece it decodes
                // (and each prefix): until then it is exact.
                gbk.advance(prefix);
                std::size_t four_byte_forms = 0;
                const Evidence gbk_whole = read_as_gbk(prefix, four_byte_forms);
                if (!hopeless(gbk.evidence())) {
                    ASSERT_TRUE(same(gbk.evidence(), gbk_whole) && gbk.four_byte_forms() == four_byte_forms)
                        << "gbk, " << size << " bytes";
                }
                if (size == all.size())
                    break;
            }
        }
    }
}

// Every code of each table, decoded through the library and classified,
// gives the counts per class the generator derived the weights from.
// The ASCII that opens a text is passed over (skip): each reading ends as
// one that reads every byte, whatever the last ASCII byte is.
TEST(Detect, ReadingsPassOverTheAsciiThatOpensAText) {
    using namespace cjkconv::detect;
    const auto same = [](const Evidence& a, const Evidence& b) {
        return a.score == b.score && a.characters == b.characters && a.letters == b.letters &&
               a.invalid == b.invalid;
    };
    const std::string bodies[] = {
        sample("zh-hans.gb2312.txt").substr(0, 600), sample("ko.uhc.txt").substr(0, 600),
        fixture("ja.euc-jp.txt").substr(0, 600), fixture("th.windows-874.txt").substr(0, 600),
        fixture("zh-hans-ko.gb18030.txt").substr(0, 600), "\xB4\xBA~\xCC\xEC", "\xE4\xB8\xAD"};
    const std::string openings[] = {"a", " ", "~", "7", "\n", "x ", "ab~", std::string(300, 'q'),
                                    std::string(299, ' ') + "z"};
    for (const std::string& body : bodies) {
        for (const std::string& opening : openings) {
            const std::string text = opening + body;
            const auto all = bytes_of(text);
            const std::size_t at = opening.size() - 1; // its last byte is read
            for (int t = 0; t < 4; ++t) {
                TableReading reading(static_cast<Table>(t % 3), false);
                reading.skip(at);
                reading.advance(all);
                EXPECT_TRUE(same(reading.evidence(), read_as_table(static_cast<Table>(t % 3), false, all)))
                    << "table " << t % 3 << " after " << opening.size() << " bytes of ASCII";
            }
            Utf8Reading utf8;
            utf8.skip(at);
            utf8.advance(all);
            const Utf8Form form = check_utf8(all);
            EXPECT_TRUE(utf8.form().valid == form.valid && utf8.form().score == form.score &&
                        utf8.form().multibyte == form.multibyte);
            ForeignReadings foreign;
            foreign.skip(at);
            foreign.advance(all);
            const auto readings = foreign.readings();
            const auto wholes = read_foreign(all);
            for (std::size_t r = 0; r < readings.size(); ++r)
                EXPECT_TRUE(same(readings[r].evidence, wholes[r].evidence))
                    << cjkconv::foreign_name(readings[r].encoding) << " after " << opening.size() << " bytes";
            GbkReading gbk;
            gbk.skip(at);
            gbk.advance(all);
            std::size_t four_byte_forms = 0;
            const Evidence gbk_whole = read_as_gbk(all, four_byte_forms);
            if (!hopeless(gbk_whole)) {
                EXPECT_TRUE(same(gbk.evidence(), gbk_whole) && gbk.four_byte_forms() == four_byte_forms);
            }
        }
    }
}

// The block-at-a-time scans against a byte at a time: the first high byte
// anywhere in a block, at any alignment, and the count of them.
TEST(Detect, AsciiScansMatchAByteAtATime) {
    using namespace cjkconv::detect;
    std::vector<unsigned char> buffer(160 + 16, 'a');
    for (std::size_t offset = 0; offset < 16; ++offset) {
        for (std::size_t length = 0; length <= 160; ++length) {
            for (std::size_t high = 0; high <= length; ++high) {
                std::fill(buffer.begin(), buffer.end(), 'a');
                if (high < length)
                    buffer[offset + high] = static_cast<unsigned char>(0x80 + high % 128);
                const std::span<const unsigned char> bytes(buffer.data() + offset, length);
                ASSERT_EQ(ascii_prefix_length(bytes), high) << offset << " " << length;
                // Every third byte from there on high as well, then every one.
                for (const std::size_t stride : {3u, 1u}) {
                    for (std::size_t i = high; i < length; i += stride)
                        buffer[offset + i] = 0xFF;
                    std::size_t count = 0;
                    for (const unsigned char b : bytes)
                        count += b >= 0x80 ? 1 : 0;
                    ASSERT_EQ(count_high_bytes(bytes), count) << offset << " " << length << " " << high;
                }
            }
        }
    }
}

// A character weighs as its class wherever it comes, after whatever came
// before it: a text of symbol rows scores its characters one by one and
// the gaps between them, in either order.
TEST(Detect, CharactersWeighAloneAsInARow) {
    using namespace cjkconv::detect;
    // A character alone weighs as its class, no more: the table's own
    // letters (classed by bits) and others (searched).
    const struct {
        Table table;
        const char* bytes;
        char32_t u;
    } alone_cases[] = {
        {kGbTable, "\xD6\xD0", 0x4E2D},  {kBig5Table, "\xA4\xA4", 0x4E2D}, {kUhcTable, "\xC7\xD1", 0xD55C},
        {kGbTable, "\xA4\xA2", 0x3042},  {kGbTable, "\xA1\xA3", 0x3002},   {kUhcTable, "\xA4\xA1", 0x3131},
    };
    for (const auto& c : alone_cases)
        EXPECT_EQ(read_as_table(c.table, false, bytes_of(c.bytes)).score,
                  kClassWeights[c.table][classify(c.table, c.u)])
            << std::hex << static_cast<unsigned>(c.u);
    for (const Table table : {kGbTable, kBig5Table, kUhcTable}) {
        std::vector<std::string> characters;
        long alone = 0;
        for (int lead = 0xA1; lead <= 0xAF; ++lead) {
            for (int trail = 0xA1; trail <= 0xFE; ++trail) {
                const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
                const Evidence e = read_as_table(table, false, bytes_of(pair));
                if (e.characters == 1 && e.invalid == 0) {
                    characters.push_back(pair);
                    alone += e.score;
                }
            }
        }
        ASSERT_GT(characters.size(), 200u);
        const long gaps = static_cast<long>(characters.size() - 1) * cjkconv::detect::kAdjacentWeight[table];
        std::string forward, backward;
        for (std::size_t i = 0; i < characters.size(); ++i) {
            forward += characters[i];
            backward += characters[characters.size() - 1 - i];
        }
        EXPECT_EQ(read_as_table(table, false, bytes_of(forward)).score, alone + gaps) << table;
        EXPECT_EQ(read_as_table(table, false, bytes_of(backward)).score, alone + gaps) << table;
    }
}

TEST(Detect, ClassesMatchTheGeneratorsCounts) {
    using namespace cjkconv::detect;
    constexpr std::uint32_t kConversion[kTableCount] = {16, 4, 6};
    for (int table = 0; table < kTableCount; ++table) {
        std::set<char32_t> points;
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const char src[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                unsigned char dst[8];
                std::int32_t src_len = 2, dst_len = sizeof dst, state = 0;
                ASSERT_EQ(wrapper_to_utf8(kConversion[table], src, &src_len, reinterpret_cast<char*>(dst),
                                          &dst_len, &state, '\xFF'),
                          0);
                if (dst_len == 1)
                    continue; // the substitute
                char32_t u = dst_len == 3 ? dst[0] & 0x0F : dst[0] & 0x1F;
                for (int i = 1; i < dst_len; ++i)
                    u = u << 6 | (dst[i] & 0x3F);
                points.insert(u);
            }
        }
        int counts[kClassCount] = {};
        for (char32_t u : points)
            ++counts[classify(static_cast<Table>(table), u)];
        for (int c = 0; c < kClassCount; ++c)
            EXPECT_EQ(counts[c], kClassSizes[table][c]) << "table " << table << ", class " << c;
    }
}

} // namespace
