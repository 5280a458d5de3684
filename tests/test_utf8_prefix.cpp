// The vector UTF-8 validators against the scalar check, classify_utf8: the
// well-formed front part that each finds must be well-formed and end close
// before the first bad sequence, and the check stage must stop at, or
// replace, exactly what it does with the baseline, for every kind of bad
// sequence at every offset of two blocks, cut into two pieces at every
// point, and on random texts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cjkconv/utf8_check.h"
#include "utf8/utf8_prefix.h"
#include "utf8/utf8_sequence.h"

namespace {

using cjkconv::StreamStatus;
using cjk::Utf8Validator;

class StringSink final : public cjkconv::Sink {
public:
    StreamStatus put(std::span<const char> bytes) override {
        text.append(bytes.data(), bytes.size());
        return {};
    }
    StreamStatus finish() override { return {}; }
    std::string text;
};

const unsigned char* bytes_of(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Where the scalar check finds the first sequence that is not a whole
// well-formed character; the text's size when there is none.
std::size_t first_bad(const std::string& text) {
    const std::span<const unsigned char> bytes(bytes_of(text), text.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const cjk::Utf8Sequence found = cjk::classify_utf8(bytes.subspan(at));
        if (found.kind != cjk::Utf8Sequence::Kind::valid)
            return at;
        at += found.length;
    }
    return text.size();
}

const Utf8Validator& baseline() { return cjk::utf8_validators()[0]; }

std::vector<std::string> vector_validator_names() {
    std::vector<std::string> names;
    for (const Utf8Validator& validator : cjk::utf8_validators().subspan(1))
        names.push_back(validator.name);
    return names;
}

// Each vector validator of the build; skipped where the processor lacks it.
class Utf8Prefix : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        for (const Utf8Validator& candidate : cjk::utf8_validators())
            if (candidate.name == GetParam())
                validator = &candidate;
        ASSERT_NE(validator, nullptr);
        if (!validator->available())
            GTEST_SKIP() << "the processor lacks " << validator->name;
    }
    const Utf8Validator* validator = nullptr;
};

struct Checked {
    StreamStatus status;
    std::string text;
    std::uint64_t replaced;
    bool operator==(const Checked& other) const {
        return status.kind == other.status.kind && status.offset == other.status.offset &&
               status.byte_count == other.status.byte_count && status.bytes == other.status.bytes &&
               text == other.text && replaced == other.replaced;
    }
};

// The check stage over `text`, fed in two pieces cut at `cut`.
Checked check(const std::string& text, std::size_t cut, bool substitute,
              cjk::Utf8PrefixFunction prefix) {
    std::vector<char> buffer(4096);
    StringSink sink;
    cjkconv::Replacement replacement =
        substitute ? cjkconv::Replacement("\xEF\xBF\xBD") : cjkconv::Replacement();
    cjkconv::Utf8CheckStage stage(replacement, buffer, sink, prefix);
    StreamStatus status = stage.put({text.data(), cut});
    if (status.ok())
        status = stage.put({text.data() + cut, text.size() - cut});
    if (status.ok())
        status = stage.finish();
    return {status, sink.text, replacement.count()};
}

// Well-formed text of exactly `size` bytes, of characters of `width`
// bytes (0: all widths in turn), ASCII where a wide one would not fit.
std::string filler(std::size_t size, int width) {
    static const std::string kWide[] = {"\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"};
    std::string text;
    for (int turn = 0; text.size() < size; ++turn) {
        const int w = width == 0 ? 1 + turn % 4 : width;
        if (w == 1 || text.size() + static_cast<std::size_t>(w) > size)
            text += static_cast<char>('a' + turn % 26);
        else
            text += kWide[w - 2];
    }
    return text;
}

// Every kind of sequence that is not a well-formed character, each as it
// would begin: the maximal subparts of the Unicode standard's table, and
// characters cut short by what follows them or by the end.
const char* const kBad[] = {
    "\x80", "\xBF", "\xC0\xAF", "\xC1\xBF", "\xC2" "A", "\xC3\xC3\xA9", "\xDF",
    "\xE0\x80\x80", "\xE0\x9F\xBF", "\xE1\x80" "A", "\xE4" "A", "\xE4\xB8" "A", "\xED\xA0\x80",
    "\xED\xBF\xBF", "\xEF\xBF", "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF", "\xF0\x9F" "A",
    "\xF0\x9F\x98" "A", "\xF1\x80\x80", "\xF4\x90\x80\x80", "\xF4\x8F\xBF", "\xF5\x80\x80\x80",
    "\xF8\x88\x80\x80\x80", "\xFE", "\xFF", "\xC3\xA9\xA9", "\xE4\xB8\xAD\xAD",
};

constexpr std::size_t kOffsets = 2 * 64 + 8;  // every offset of two blocks and a bit

TEST_P(Utf8Prefix, TheFrontPartIsWellFormedAndEndsCloseBeforeTheFirstBadSequence) {
    for (int width = 0; width <= 4; ++width)
        for (std::size_t offset = 0; offset < kOffsets; ++offset)
            for (const char* bad : kBad)
                for (bool at_end : {false, true}) {
                    std::string text = filler(offset, width) + bad;
                    if (!at_end)
                        text += filler(100, width);
                    const std::size_t stop = first_bad(text);
                    ASSERT_GE(stop, offset);
                    const std::size_t found = validator->prefix(bytes_of(text), text.size());
                    ASSERT_LE(found, stop) << validator->name << " offset " << offset;
                    ASSERT_EQ(first_bad(text.substr(0, found)), found) << validator->name;
                    ASSERT_LT(stop - found, cjk::kUtf8PrefixLag)
                        << validator->name << " offset " << offset << " width " << width;
                }
}

TEST_P(Utf8Prefix, WellFormedTextIsTakenButForItsLastBlock) {
    for (int width = 0; width <= 4; ++width)
        for (std::size_t size = 0; size < 3 * 64; ++size) {
            const std::string text = filler(size, width);
            const std::size_t found = validator->prefix(bytes_of(text), size);
            ASSERT_LE(found, size);
            ASSERT_EQ(first_bad(text.substr(0, found)), found);
            ASSERT_LT(size - found, cjk::kUtf8PrefixLag) << validator->name << " " << size;
        }
}

TEST_P(Utf8Prefix, CheckStageStopsAndReplacesAsTheScalarDoesAtEveryOffsetAndCut) {
    const std::string tail = filler(40, 0);
    for (std::size_t offset = 0; offset < kOffsets; ++offset)
        for (const char* bad : kBad)
            for (bool substitute : {false, true}) {
                const std::string text = filler(offset, 0) + bad + tail;
                const Checked expected = check(text, 0, substitute, baseline().prefix);
                for (std::size_t cut = 0; cut <= text.size(); ++cut)
                    ASSERT_EQ(check(text, cut, substitute, validator->prefix), expected)
                        << validator->name << " offset " << offset << " cut " << cut
                        << (substitute ? " with -c" : "");
            }
}

// Random texts: characters of every width, bad sequences and stray bytes
// among them, sometimes at the very end, cut at random.
TEST_P(Utf8Prefix, RandomTextsCheckAsTheScalarDoes) {
    std::mt19937 random(22);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int pieces = static_cast<int>(random() % 200);
        for (int i = 0; i < pieces; ++i) {
            const unsigned pick = random() % 100;
            if (pick < 60)
                text += filler(1 + random() % 12, static_cast<int>(random() % 5));
            else if (pick < 70)
                text += kBad[random() % std::size(kBad)];
            else if (pick < 75)
                text += static_cast<char>(random());
            else
                text += filler(64, 1);
        }
        const std::size_t cut = text.empty() ? 0 : random() % (text.size() + 1);
        for (bool substitute : {false, true}) {
            const Checked expected = check(text, cut, substitute, baseline().prefix);
            const std::size_t found = validator->prefix(bytes_of(text), text.size());
            const std::size_t stop = first_bad(text);
            ASSERT_LE(found, stop) << validator->name << " round " << round;
            ASSERT_LT(stop - found, cjk::kUtf8PrefixLag) << validator->name;
            ASSERT_EQ(first_bad(text.substr(0, found)), found) << validator->name;
            ASSERT_EQ(check(text, cut, substitute, validator->prefix), expected)
                << validator->name << " round " << round;
        }
    }
}

// Architectures without a vector validator (aarch64, s390x) have no case.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Utf8Prefix);
INSTANTIATE_TEST_SUITE_P(Validators, Utf8Prefix, testing::ValuesIn(vector_validator_names()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
