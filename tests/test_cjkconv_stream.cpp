// cjkconv's conversion stages over buffers of every small size: the output
// must never depend on how the input is cut into pieces, escapes that write
// nothing must never stall the loop, and bad UTF-8 must be reported at its
// offset or substituted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cjkconv/stream.h"
#include "vectors.h"

namespace {

using cjkconv::DecodeStage;
using cjkconv::EncodeStage;
using cjkconv::StreamStatus;

constexpr std::uint32_t kBig5 = 4, kUhc = 6, kGb = 16;

// Collects what reaches the end of the chain.
class StringSink final : public cjkconv::Sink {
public:
    StreamStatus put(std::span<const char> bytes) override {
        text.append(bytes.data(), bytes.size());
        return {};
    }
    StreamStatus finish() override {
        ++texts_finished;
        return {};
    }
    std::string text;
    int texts_finished = 0;
};

struct Buffers {
    Buffers(std::size_t in, std::size_t out) : input(in), output(out) {}
    std::vector<char> input, output;
};

// Feeds `text` in pieces of `piece` bytes and ends it.
StreamStatus feed(cjkconv::Sink& stage, std::string_view text, std::size_t piece) {
    for (std::size_t at = 0; at < text.size(); at += piece)
        if (StreamStatus status = stage.put({text.data() + at, std::min(piece, text.size() - at)});
            !status.ok())
            return status;
    return stage.finish();
}

std::string decode(std::uint32_t conversion, std::string_view text, std::size_t in = 4096,
                   std::size_t out = 4096, std::size_t piece = 4096, char substitute = '?') {
    Buffers buffers(in, out);
    StringSink sink;
    DecodeStage stage(conversion, substitute, buffers.input, buffers.output, sink);
    EXPECT_TRUE(feed(stage, text, piece).ok());
    EXPECT_EQ(sink.texts_finished, 1);
    return sink.text;
}

struct Encoded {
    StreamStatus status;
    std::string text;
};

Encoded encode(std::uint32_t conversion, std::string_view text, bool substitute_invalid = false,
               std::size_t in = 4096, std::size_t out = 4096, std::size_t piece = 4096) {
    Buffers buffers(in, out);
    StringSink sink;
    EncodeStage stage(conversion, '?', substitute_invalid, buffers.input, buffers.output, sink);
    const StreamStatus status = feed(stage, text, piece);
    EXPECT_EQ(sink.texts_finished, 1) << "the output before a stop is passed on whole";
    return {status, sink.text};
}

// Input buffers from the smallest allowed up, output buffers just above the
// room a stage keeps free, and pieces from single bytes up.
constexpr std::size_t kInputSizes[] = {cjkconv::kMinInputBuffer, 7, 8, 11, 4096};
constexpr std::size_t kOutputSizes[] = {cjkconv::kMinOutputRoom + 1, cjkconv::kMinOutputRoom + 2,
                                        cjkconv::kMinOutputRoom + 5, 4096};
constexpr std::size_t kPieces[] = {1, 2, 3, 5, 4096};

TEST(CjkconvStream, DecodesEveryVectorAlikeWhateverTheBufferAndPieceSizes) {
    for (const TestVector& vector : kTestVectors)
        for (std::size_t in : kInputSizes)
            for (std::size_t out : kOutputSizes)
                for (std::size_t piece : kPieces)
                    ASSERT_EQ(decode(vector.conversion, vector.legacy, in, out, piece), vector.utf8)
                        << vector.name << " in=" << in << " out=" << out << " piece=" << piece;
}

TEST(CjkconvStream, EncodesEveryVectorAlikeWhateverTheBufferAndPieceSizes) {
    for (const TestVector& vector : kTestVectors) {
        if (!vector.encodes_back)
            continue;
        for (std::size_t in : kInputSizes)
            for (std::size_t out : kOutputSizes)
                for (std::size_t piece : kPieces) {
                    const Encoded result = encode(vector.conversion, vector.utf8, false, in, out, piece);
                    ASSERT_TRUE(result.status.ok());
                    ASSERT_EQ(result.text, vector.legacy)
                        << vector.name << " in=" << in << " out=" << out << " piece=" << piece;
                }
    }
}

TEST(CjkconvStream, HzSectionStaysOpenAcrossPieces) {
    // "~{" arrives alone: nothing can be written yet, but the state word
    // must carry the open section into the next piece.
    for (std::size_t piece : kPieces)
        EXPECT_EQ(decode(kGb, "~{0!0\"~}A", 6, 9, piece), "\u554A\u963FA") << piece;
}

TEST(CjkconvStream, EscapesThatWriteNothingNeverStall) {
    std::string escapes;
    for (int i = 0; i < 500; ++i)
        escapes += "~{~}~\n";
    EXPECT_EQ(decode(kGb, escapes, 6, 9, 4096), "");
    EXPECT_EQ(decode(kGb, escapes + "~{0!", 6, 9, 7), "\u554A");
    EXPECT_EQ(decode(kGb, escapes + "A", 7, 10, 1), "A");
    EXPECT_EQ(decode(kGb, "~{"), "");
}

TEST(CjkconvStream, CharacterCutOffAtTheEndBecomesTheSubstitute) {
    EXPECT_EQ(decode(kBig5, "A\xA4"), "A?");
    EXPECT_EQ(decode(kGb, "A~"), "A?");
    EXPECT_EQ(decode(kGb, "~{0!0", 6, 9, 1), "\u554A?");
    EXPECT_EQ(decode(kUhc, "\xB0", 6, 9, 1, '*'), "*");
}

TEST(CjkconvStream, EveryTextStartsOutsideAnHzSection) {
    Buffers buffers(64, 64);
    StringSink sink;
    DecodeStage stage(kGb, '?', buffers.input, buffers.output, sink);
    ASSERT_TRUE(feed(stage, "~{0!", 64).ok());
    ASSERT_TRUE(feed(stage, "0!", 64).ok());
    EXPECT_EQ(sink.text, "\u554A0!");
    EXPECT_EQ(sink.texts_finished, 2);
}

struct InvalidCase {
    const char* name;
    std::string_view utf8;
    unsigned char byte;
    std::uint64_t offset;
    std::string_view kept;         // output before the stop
    std::string_view substituted;  // output with substitute_invalid
};

const InvalidCase kInvalidCases[] = {
    {"continuation byte first", "\x80" "ab", 0x80, 0, "", "?ab"},
    {"continuation byte inside", "ab\x80" "c", 0x80, 2, "ab", "ab?c"},
    {"0xFE", "\xE4\xB8\x80\xFE" "x", 0xFE, 3, "\xA4\x40", "\xA4\x40?x"},
    {"0xFF at the end", "a\xFF", 0xFF, 1, "a", "a?"},
    {"sequence cut off by the end", "a\xE4\xB8", 0xE4, 1, "a", "a?"},
    {"lone lead byte at the end", "\xC3", 0xC3, 0, "", "?"},
    {"two bad bytes", "\xBF\xBF", 0xBF, 0, "", "??"},
};

TEST(CjkconvStream, InvalidUtf8StopsAtItsOffsetOrBecomesTheSubstitute) {
    for (const InvalidCase& c : kInvalidCases)
        for (std::size_t piece : kPieces) {
            const Encoded stopped = encode(kBig5, c.utf8, false, 6, 9, piece);
            EXPECT_EQ(stopped.status.kind, StreamStatus::Kind::invalid_utf8) << c.name;
            EXPECT_EQ(stopped.status.byte, c.byte) << c.name;
            EXPECT_EQ(stopped.status.offset, c.offset) << c.name;
            EXPECT_EQ(stopped.text, c.kept) << c.name;
            const Encoded going_on = encode(kBig5, c.utf8, true, 6, 9, piece);
            EXPECT_TRUE(going_on.status.ok()) << c.name;
            EXPECT_EQ(going_on.text, c.substituted) << c.name << " piece=" << piece;
        }
}

TEST(CjkconvStream, OffsetCountsFromTheStartOfTheTextAcrossManyBuffers) {
    const std::string text = std::string(100000, 'a') + "\x80";
    const Encoded result = encode(kUhc, text, false, 6, 9, 777);
    EXPECT_EQ(result.status.offset, 100000u);
    EXPECT_EQ(result.text, std::string(100000, 'a'));
}

TEST(CjkconvStream, LegacyToLegacyWritesTheUsersSubstituteWhateverItIs) {
    // Hangul has no Big5 code; a substitute with the high bit set must pass
    // the UTF-8 between the stages unharmed.
    for (char substitute : {'?', '\xA1', '\x00'}) {
        Buffers decode_buffers(6, 9), encode_buffers(6, 9);
        StringSink sink;
        EncodeStage to_big5(kBig5, substitute, true, encode_buffers.input, encode_buffers.output, sink);
        DecodeStage from_uhc(kUhc, cjkconv::kIntermediateSubstitute, decode_buffers.input,
                             decode_buffers.output, to_big5);
        ASSERT_TRUE(feed(from_uhc, "\xBE\xC8\xB3\xE7 \xF1\xE9\xFF", 1).ok());
        EXPECT_EQ(sink.text, std::string(2, substitute) + " \xA4\xA4" + std::string(1, substitute));
    }
}

} // namespace
