// The core's HZ writer against Python's `hz` codec (tests/hz_reference.py
// writes what the codec makes of each text): generated texts around '~',
// '{', '}' and line ends from UTF-8 and from UCS-4 at every split of the
// source and with rooms from the smallest that holds a character and its
// escape, and the corpus's texts whole and in small calls.  The state
// (section open or not) is the caller's between calls, and the end of the
// text closes an open section.  What it writes the core's HZ decoder reads
// back as the text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "convert.h"
#include "core_stream.h"
#include "ucs4_text.h"

namespace {

using cjk::UnicodeForm;

struct Reference {
    std::string name, utf8, hz;
};

int hex_digit(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

std::string from_hex(std::string_view hex) {
    std::string bytes(hex.size() / 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(hex_digit(hex[2 * i]) << 4 | hex_digit(hex[2 * i + 1]));
    return bytes;
}

std::vector<Reference> references() {
    std::vector<Reference> all;
    const char* path = std::getenv("CJK_HZ_REFERENCE");
    if (path == nullptr)
        return all;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const auto first = line.find('\t'), second = line.find('\t', first + 1);
        const std::string_view fields(line);
        all.push_back({line.substr(0, first), from_hex(fields.substr(first + 1, second - first - 1)),
                       from_hex(fields.substr(second + 1))});
    }
    return all;
}

const std::vector<Reference>& all_references() {
    static const std::vector<Reference> loaded = references();
    return loaded;
}

// The text written as HZ in calls, then ended; empty `fault` when every
// call kept the core's promises and nothing stopped.
struct Written {
    std::string hz, fault;
};

Written write_hz(const std::string& text, UnicodeForm form, cjk::ErrorMode errors,
                 std::size_t split, std::size_t room) {
    const core_stream::Encoding encoding{{&cjk::kGbk, form, cjk::LegacyForm::hz}, errors,
                                         cjk::Kernel::scalar};
    const core_stream::Outcome o = core_stream::stream(text, split, room, encoding);
    Written w{o.output, o.fault};
    if (w.fault.empty() && o.stop != cjk::Stop::source_used_up)
        w.fault = std::string("stopped: ") + core_stream::name(o.stop);
    uchar end[2];
    w.hz.append(reinterpret_cast<const char*>(end),
                cjk::finish_encoding(encoding.encoder, end, encoding.state).written);
    return w;
}

std::string read_hz(const std::string& hz) {
    const core_stream::Decoding decoding{{cjk::decoder_tables(cjk::kGbk), true}, cjk::kStopAtErrors,
                                         cjk::chosen_decoder_kernel()};
    const core_stream::Outcome o = core_stream::stream(hz, hz.size(), 4096, decoding);
    return o.fault.empty() && o.stop == cjk::Stop::source_used_up ? o.output : "(unreadable)";
}

void skip_without_references() {
    if (all_references().empty())
        GTEST_SKIP() << "no reference file (CJK_HZ_REFERENCE, written by tests/hz_reference.py)";
}

TEST(CoreHz, WritesGeneratedTextsAsPythonAtEverySplit) {
    skip_without_references();
    int texts = 0;
    for (const Reference& r : all_references()) {
        if (r.name.rfind("generated-", 0) != 0)
            continue;
        ++texts;
        for (const UnicodeForm form : {UnicodeForm::utf8, UnicodeForm::ucs4}) {
            const std::string text = form == UnicodeForm::utf8 ? r.utf8 : ucs4_of_utf8(r.utf8);
            for (std::size_t split = 0; split <= text.size(); ++split)
                for (std::size_t room : {4, 5, 7, 64})
                    for (const cjk::ErrorMode errors : {cjk::kStopAtErrors, cjk::substituting('?')}) {
                        const Written w = write_hz(text, form, errors, split, room);
                        ASSERT_TRUE(w.fault.empty()) << r.name << ": " << w.fault;
                        ASSERT_EQ(w.hz, r.hz) << r.name << (form == UnicodeForm::utf8 ? " UTF-8" : " UCS-4")
                                              << ", split " << split << ", room " << room;
                    }
        }
        ASSERT_EQ(read_hz(r.hz), r.utf8) << r.name;
    }
    EXPECT_GT(texts, 100);
}

TEST(CoreHz, WritesTheCorpusAsPython) {
    skip_without_references();
    int texts = 0;
    for (const Reference& r : all_references()) {
        if (r.name.rfind("corpus-", 0) != 0)
            continue;
        ++texts;
        for (const UnicodeForm form : {UnicodeForm::utf8, UnicodeForm::ucs4}) {
            const std::string text = form == UnicodeForm::utf8 ? r.utf8 : ucs4_of_utf8(r.utf8);
            const Written whole = write_hz(text, form, cjk::kStopAtErrors, text.size(), 4 * text.size());
            ASSERT_TRUE(whole.fault.empty()) << r.name << ": " << whole.fault;
            ASSERT_EQ(whole.hz, r.hz) << r.name;
            const Written calls = write_hz(text, form, cjk::kStopAtErrors, text.size() / 3, 4099);
            ASSERT_EQ(calls.hz, r.hz) << r.name << " in calls of 4099 bytes";
        }
        // In calls of a few bytes, the start of the text.
        const std::size_t part = r.utf8.size() < 30000 ? r.utf8.size() : 30000;
        std::size_t cut = part;
        while (cut > 0 && (static_cast<unsigned char>(r.utf8[cut]) & 0xC0) == 0x80)
            --cut; // a character boundary
        const std::string start = r.utf8.substr(0, cut);
        const std::string want = write_hz(start, UnicodeForm::utf8, cjk::kStopAtErrors, start.size(),
                                          4 * start.size() + 4).hz;
        for (std::size_t room : {4, 7})
            ASSERT_EQ(write_hz(start, UnicodeForm::utf8, cjk::kStopAtErrors, start.size() / 2, room).hz,
                      want)
                << r.name << " in calls of " << room << " bytes";
        ASSERT_EQ(read_hz(r.hz), r.utf8) << r.name;
    }
    if (texts == 0)
        GTEST_SKIP() << "the corpus is not here (CJK_CORPUS_DIR)";
}

// A character without a code stops in front of it with the section open;
// substituted, it closes the section like any 7-bit character.
TEST(CoreHz, CharactersWithoutACodeInAndOutOfSections) {
    const std::string text = "\xE4\xB8\xAD\xC2\xB7\xE4\xB8\xAD~\xC2\xB7"; // 中·中~·
    const Written substituted = write_hz(text, UnicodeForm::utf8, cjk::substituting('?'), text.size(), 64);
    EXPECT_EQ(substituted.hz, "~{VP~}?~{VP~}~~?");
    const core_stream::Encoding stopping{{&cjk::kGbk, UnicodeForm::utf8, cjk::LegacyForm::hz},
                                         cjk::kStopAtErrors, cjk::Kernel::scalar};
    const core_stream::Outcome o = core_stream::stream(text, text.size(), 64, stopping);
    EXPECT_EQ(o.stop, cjk::Stop::no_code);
    EXPECT_EQ(o.offset, 3u);
    EXPECT_EQ(o.output, "~{VP");
    EXPECT_TRUE(stopping.state.hz_section_open);
}

} // namespace
