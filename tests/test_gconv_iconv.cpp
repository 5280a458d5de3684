// iconv(3) through our gconv module (GCONV_PATH names the build's folder):
// each of our names both ways on the samples and on HZ texts made around
// '~', '{', '}' and line ends, with the input cut at every place and output
// buffers of 1 to 64 bytes, carrying what a call leaves (EINVAL: a cut
// sequence, E2BIG: no room) into the next; the errors at the first bad or
// unconvertible sequence; HZ's state kept across calls and closed by a
// flush; and sixteen threads, each with its own descriptor, at once.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iconv.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Sample {
    const char* name; // our iconv name
    const char* legacy_file;
    const char* utf8_file;
};

constexpr Sample kSamples[] = {
    {"HZ-GB-2312", "zh-hans-hz.hz.txt", "zh-hans-hz.utf-8.txt"},
    {"EUC-CN", "zh-hans.gb2312.txt", "zh-hans.utf-8.txt"},
    {"CP950", "zh-hant.big5.txt", "zh-hant.utf-8.txt"},
    {"UHC", "ko.uhc.txt", "ko.utf-8.txt"},
    {"CJKCODESHIMS-BIG5", "zh-hant.big5.txt", "zh-hant.utf-8.txt"},
};

std::string read_sample(const char* file) {
    std::ifstream in(std::string(CJK_SAMPLES_DIR) + "/" + file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

class Descriptor {
public:
    Descriptor(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Descriptor() {
        if (ok())
            iconv_close(cd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

struct Converted {
    std::string output;
    int error = 0;           // errno of the call that stopped, 0 when none did
    std::size_t stopped_at = 0; // input offset where it stopped
};

// Feeds `text` in the pieces cut at `cuts`, with `room` bytes of output per
// call, as a careful caller does: on E2BIG it takes the output and calls
// again (with a larger buffer when not even one character fitted); on
// EINVAL it keeps the unconverted tail for the next piece; any other error
// ends the conversion.  Then flushes.
Converted convert(iconv_t cd, const std::string& text, const std::vector<std::size_t>& cuts,
                  std::size_t room) {
    Converted c;
    std::vector<char> out(room);
    std::size_t fed = 0;   // bytes of text given so far
    std::size_t done = 0;  // bytes of text converted
    auto drain = [&](bool final) -> bool {
        for (;;) {
            char* in = const_cast<char*>(text.data()) + done;
            std::size_t in_left = fed - done;
            char* o = out.data();
            std::size_t o_left = room;
            const std::size_t r = iconv(cd, &in, &in_left, &o, &o_left);
            const int e = r == static_cast<std::size_t>(-1) ? errno : 0;
            c.output.append(out.data(), room - o_left);
            done = fed - in_left;
            if (e == E2BIG) {
                if (o_left == room)
                    out.resize(room *= 2);
                continue;
            }
            if (e == EINVAL && !final)
                return true; // the rest comes with the next piece
            if (e != 0) {
                c.error = e;
                c.stopped_at = done;
                return false;
            }
            return true;
        }
    };
    for (std::size_t cut : cuts) {
        fed = cut;
        if (!drain(false))
            return c;
    }
    fed = text.size();
    if (!drain(true))
        return c;
    for (;;) { // flush: what takes the output back to its initial state
        char* o = out.data();
        std::size_t o_left = room;
        const std::size_t r = iconv(cd, nullptr, nullptr, &o, &o_left);
        c.output.append(out.data(), room - o_left);
        if (r != static_cast<std::size_t>(-1))
            break;
        if (errno != E2BIG) {
            c.error = errno;
            break;
        }
        if (o_left == room)
            out.resize(room *= 2);
    }
    return c;
}

constexpr std::size_t kRooms[] = {1, 2, 3, 5, 64};

// Every way of cutting the first part of a sample in two, with every room.
void expect_every_split(const char* to, const char* from, const std::string& input,
                        const std::string& expected_prefix_of, std::size_t length) {
    std::string text = input.substr(0, length);
    Converted once;
    {
        Descriptor whole(to, from);
        ASSERT_TRUE(whole.ok()) << from << " to " << to << ": iconv_open failed";
        once = convert(whole.get(), text, {}, 1 << 16);
    }
    if (once.error == EINVAL) { // the length cut a character: end in front of it
        text.resize(once.stopped_at);
        Descriptor whole(to, from);
        once = convert(whole.get(), text, {}, 1 << 16);
    }
    ASSERT_EQ(once.error, 0) << from << " to " << to;
    ASSERT_EQ(expected_prefix_of.compare(0, once.output.size(), once.output), 0)
        << from << " to " << to << ": the output is not the expected text";
    for (std::size_t room : kRooms)
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            Descriptor cd(to, from);
            const Converted split = convert(cd.get(), text, {cut}, room);
            ASSERT_EQ(split.error, 0) << from << " to " << to << ", cut " << cut << ", room " << room;
            ASSERT_EQ(split.output, once.output)
                << from << " to " << to << ", cut " << cut << ", room " << room;
        }
}

TEST(GconvIconv, SamplesBothWaysAtEverySplit) {
    for (const Sample& s : kSamples) {
        const std::string legacy = read_sample(s.legacy_file), utf8 = read_sample(s.utf8_file);
        ASSERT_FALSE(legacy.empty()) << s.legacy_file;
        Descriptor cd("UTF-8", s.name);
        ASSERT_TRUE(cd.ok()) << s.name;
        EXPECT_EQ(convert(cd.get(), legacy, {}, 1 << 16).output, utf8) << s.name;
        Descriptor back(s.name, "UTF-8");
        EXPECT_EQ(convert(back.get(), utf8, {}, 1 << 16).output, legacy) << s.name;
        expect_every_split("UTF-8", s.name, legacy, utf8, 160);
        expect_every_split(s.name, "UTF-8", utf8, legacy, 240);
        // Through glibc's UCS-4 and a converter it loads from a file.
        expect_every_split("UTF-16LE", s.name, legacy, convert(Descriptor("UTF-16LE", "UTF-8").get(), utf8, {}, 1 << 20).output, 120);
    }
}

// HZ around everything its escapes are made of: sections opened and closed
// by "~{" and "~}", '~' written "~~", line ends inside and between, 7-bit
// characters between pairs.
TEST(GconvIconv, HzTextsAroundItsEscapesAtEverySplit) {
    const char* const texts[] = {
        "~~a~{中文~}b\n中\n\n~{~}~\n{}",
        "中~文{b}\r\n中文\n~",
        "~{~~}}{{中~",
    };
    for (const char* t : texts) {
        Descriptor cd("HZ-GB-2312", "UTF-8");
        const Converted hz = convert(cd.get(), t, {}, 1 << 10);
        ASSERT_EQ(hz.error, 0) << t;
        Descriptor back("UTF-8", "HZ-GB-2312");
        EXPECT_EQ(convert(back.get(), hz.output, {}, 1 << 10).output, t) << hz.output;
        expect_every_split("HZ-GB-2312", "UTF-8", t, hz.output, std::string(t).size());
        expect_every_split("UTF-8", "HZ-GB-2312", hz.output, t, hz.output.size());
    }
}

TEST(GconvIconv, HzSectionClosedByTheFlush) {
    Descriptor cd("HZ-GB-2312", "UTF-8");
    ASSERT_TRUE(cd.ok());
    EXPECT_EQ(convert(cd.get(), "a中", {}, 64).output, "a~{VP~}");
    // The state goes on across calls, and the flush reset it.
    EXPECT_EQ(convert(cd.get(), "中", {}, 64).output, "~{VP~}");
}

struct ErrorCase {
    const char* from;
    const char* to;
    std::string input;
    int error;
    std::size_t stopped_at;
    std::string output; // written before the stop
};

TEST(GconvIconv, StopsAtTheFirstBadSequenceWithTheInputInFrontOfIt) {
    const ErrorCase cases[] = {
        {"CP950", "UTF-8", "a\xA4\x40\xFF\xA4\x40", EILSEQ, 3, "a一"},
        {"CP950", "UTF-8", "a\xA4\x40\xA4", EINVAL, 3, "a一"},
        {"UHC", "UTF-8", "\xB0\xA1\x80", EILSEQ, 2, "가"},
        {"EUC-CN", "UTF-8", "\xB0\xA1\xB0\x30", EILSEQ, 2, "啊"},
        {"HZ-GB-2312", "UTF-8", "a~{0!\x80\x80", EILSEQ, 5, "a啊"},
        {"HZ-GB-2312", "UTF-8", "a~{0", EINVAL, 3, "a"},
        {"UTF-8", "CP950", "a\xE4\xB8\x80\xF0\x9F\x98\x80", EILSEQ, 4, "a\xA4\x40"},
        {"UTF-8", "UHC", "a\xC0\x80", EILSEQ, 1, "a"},
        {"UTF-8", "UHC", "a\xED\xA0\x80", EILSEQ, 1, "a"},
        {"UTF-8", "EUC-CN", "\xE4\xB8\x80\xE4", EINVAL, 3, "\xD2\xBB"},
        {"UTF-8", "EUC-CN", "\xEA\xB0\x80", EILSEQ, 0, ""},
    };
    for (const ErrorCase& c : cases)
        for (std::size_t room : kRooms) {
            Descriptor cd(c.to, c.from);
            ASSERT_TRUE(cd.ok());
            const Converted got = convert(cd.get(), c.input, {}, room);
            EXPECT_EQ(got.error, c.error) << c.from << " to " << c.to << ", room " << room;
            EXPECT_EQ(got.stopped_at, c.stopped_at) << c.from << " to " << c.to << ", room " << room;
            EXPECT_EQ(got.output, c.output) << c.from << " to " << c.to << ", room " << room;
        }
}

// //IGNORE skips each bad sequence and goes on to the end of the input,
// then says EILSEQ, as glibc's own converters do (they, too, say it only
// when the skip was in the call that reached the end: one that filled the
// output after a skip says E2BIG, and the next one succeeds); output
// buffers of every small size change nothing else, and no call loops.
TEST(GconvIconv, IgnoreSkipsEachBadSequenceThenSaysEilseq) {
    struct Case {
        const char* from;
        const char* to;
        std::string input, output;
    };
    const Case cases[] = {
        {"CP950", "UTF-8//IGNORE", "a\xA4\x40\xFF\xA4\x40\x80" "b", "a一一b"},
        // A lead byte before a byte that can be no trail is skipped alone.
        {"CP950", "UTF-8//IGNORE", "\xA4" "1\xA4\n", "1\n"},
        {"EUC-CN", "UTF-8//IGNORE", "\xB0" "0\xB0~\xB0\xA1", "0~啊"},
        {"UHC", "UTF-8//IGNORE", "\xB0\xFF" "a", "a"},
        {"HZ-GB-2312", "UTF-8//IGNORE", "~{0\n0!", "\n0!"},
        {"UTF-8", "UHC//IGNORE", "a가\xF0\x9F\x98\x80나\xC0\x80" "b", "a\xB0\xA1\xB3\xAA" "b"},
        {"UTF-8", "HZ-GB-2312//IGNORE", "中\xFF文", "~{VPND~}"},
    };
    for (const Case& c : cases)
        for (std::size_t room : kRooms) {
            Descriptor cd(c.to, c.from);
            ASSERT_TRUE(cd.ok()) << c.from << " to " << c.to;
            std::string out;
            std::vector<char> buffer(room);
            char* in = const_cast<char*>(c.input.data());
            std::size_t in_left = c.input.size();
            int last_error = 0;
            for (int calls = 0; in_left > 0 && calls < 1000; ++calls) {
                char* o = buffer.data();
                std::size_t o_left = buffer.size();
                const std::size_t r = iconv(cd.get(), &in, &in_left, &o, &o_left);
                out.append(buffer.data(), buffer.size() - o_left);
                last_error = r == static_cast<std::size_t>(-1) ? errno : 0;
                if (last_error == E2BIG && o_left == buffer.size())
                    buffer.resize(buffer.size() * 2);
                else if (last_error != E2BIG && last_error != EILSEQ)
                    break;
            }
            for (;;) { // the flush
                char* o = buffer.data();
                std::size_t o_left = buffer.size();
                const std::size_t r = iconv(cd.get(), nullptr, nullptr, &o, &o_left);
                out.append(buffer.data(), buffer.size() - o_left);
                if (r != static_cast<std::size_t>(-1) || errno != E2BIG)
                    break;
                buffer.resize(buffer.size() * 2);
            }
            EXPECT_EQ(in_left, 0u) << c.from << " to " << c.to << ", room " << room;
            if (room == 64)
                EXPECT_EQ(last_error, EILSEQ) << c.from << " to " << c.to;
            else
                EXPECT_TRUE(last_error == EILSEQ || last_error == 0)
                    << c.from << " to " << c.to << ", room " << room << ": " << last_error;
            EXPECT_EQ(out, c.output) << c.from << " to " << c.to << ", room " << room;
        }
}

TEST(GconvIconv, SixteenThreadsWithTheirOwnDescriptors) {
    const std::string legacy = read_sample("zh-hant.big5.txt"), utf8 = read_sample("zh-hant.utf-8.txt");
    std::vector<std::thread> threads;
    std::vector<int> wrong(16, 0);
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                Descriptor to(t % 2 ? "UTF-8" : "UTF-16LE", "CP950");
                Descriptor back("CP950", "UTF-8");
                const std::string decoded = convert(to.get(), legacy, {legacy.size() / 3}, 97).output;
                if (t % 2 && decoded != utf8)
                    ++wrong[static_cast<std::size_t>(t)];
                if (convert(back.get(), utf8, {}, 61).output != legacy)
                    ++wrong[static_cast<std::size_t>(t)];
            }
        });
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < 16; ++t)
        EXPECT_EQ(wrong[static_cast<std::size_t>(t)], 0) << "thread " << t;
}

} // namespace
