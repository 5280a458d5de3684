// cjkconv's stages over buffers of every small size: the output must never
// depend on how the input is cut into pieces or how small the buffers are,
// escapes that write nothing must never stall the loop, and every bad
// sequence and unconvertible character must be reported at its offset or
// replaced and counted.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cjkconv/decode.h"
#include "cjkconv/encode.h"
#include "cjkconv/encodings.h"
#include "cjkconv/utf8_check.h"
#include "vectors.h"

namespace {

using cjkconv::DecodeStage;
using cjkconv::EncodeStage;
using cjkconv::LegacyEncoding;
using cjkconv::Replacement;
using cjkconv::StreamStatus;
using cjkconv::Utf8CheckStage;
using Kind = StreamStatus::Kind;

constexpr std::uint32_t kBig5 = 4, kUhc = 6, kGb = 16;
constexpr char kFffd[] = "\xEF\xBF\xBD";

// How cjkconv reads the encoding that it names `name`.
LegacyEncoding reading(std::string_view name) {
    // The lookup's result is dereferenced unchecked, so `name` must be one that cjkconv knows.
    return cjkconv::legacy_encoding(*cjkconv::find_encoding(name).encoding);
}

// The test vectors know conversion numbers; 16 is HZ (plain GB 2312 is HZ
// without escapes).
LegacyEncoding legacy(std::uint32_t conversion) {
    // A number that is neither kGb nor kBig5 falls through to UHC, so a further conversion needs
    // its own branch here.
    return reading(conversion == kGb ? "hz" : conversion == kBig5 ? "big5" : "uhc");
}

// Collects what reaches the end of the chain.
class StringSink final : public cjkconv::Sink {
public:
    StreamStatus put(std::span<const char> bytes) override {
        text.append(bytes.data(), bytes.size());
        return {};
    }
    StreamStatus finish() override {
        // Counts ends of text rather than setting a flag, so a test that feeds one stage several
        // texts can see that each end came through exactly once.
        ++texts_finished;
        return {};
    }
    std::string text;
    int texts_finished = 0;
};

// The tests fill this by position, as in {6, 9, 4096} for input buffer, output buffer and piece,
// so the order of the fields matters.
struct Sizes {
    std::size_t in = 4096, out = 4096, piece = 4096;
};

// Feeds `text` in pieces and ends it.
StreamStatus feed(cjkconv::Sink& stage, std::string_view text, std::size_t piece) {
    // A text of 5 bytes in pieces of 2 arrives as 2, 2 and 1. `piece` must not be 0, or the loop
    // would not advance. An empty text makes no put call but is still finished.
    for (std::size_t at = 0; at < text.size(); at += piece)
        if (StreamStatus status = stage.put({text.data() + at, std::min(piece, text.size() - at)});
            !status.ok())
            return status;
    // Only the end of the text can show that a held-back partial character will never be
    // completed, so incomplete input is reported from here. After a failed put the text is not
    // finished.
    return stage.finish();
}

// What one run left behind: the status that ended it, the output that had reached the sink by
// then, and the number of replacements. The text is meaningful after a stop too, and tests compare
// it.
struct Result {
    StreamStatus status;
    std::string text;
    std::uint64_t replaced;
};

// Null selects the default-constructed Replacement, with which a stage stops at the first bad
// sequence instead of writing a substitute.
Replacement make_replacement(const char* text) { return text ? Replacement(text) : Replacement(); }

// `replace_by` null: stop at the first bad sequence.
Result decode(LegacyEncoding encoding, std::string_view text, const char* replace_by = nullptr,
              Sizes sizes = {}) {
    std::vector<char> in(sizes.in), out(sizes.out), collect(sizes.out);
    StringSink sink;
    Replacement replacement = make_replacement(replace_by);
    // The stage works in the buffers made above and writes to the sink, so these are declared
    // first and outlive it. The count is read from the local replacement after the feed, which
    // works because the stage updates this very object.
    DecodeStage stage(encoding, replacement, in, out, collect, sink);
    const StreamStatus status = feed(stage, text, sizes.piece);
    return {status, sink.text, replacement.count()};
}

Result decode(std::uint32_t conversion, std::string_view text, const char* replace_by = nullptr,
              Sizes sizes = {}) {
    return decode(legacy(conversion), text, replace_by, sizes);
}

using Output = cjkconv::Writing;

Result encode(std::uint32_t conversion, std::string_view text, const char* replace_by = nullptr,
              Sizes sizes = {}, Output output = Output::plain) {
    std::vector<char> check_out(sizes.out), in(sizes.in), out(sizes.out);
    StringSink sink;
    Replacement replacement = make_replacement(replace_by);
    // The chain is built from its end: text enters the UTF-8 check, goes on to the encoder and
    // ends in the sink. Both stages share one replacement, so its count adds ill-formed sequences
    // and unconvertible characters together.
    EncodeStage encoder(conversion, output, replacement, in, out, sink);
    Utf8CheckStage check(replacement, check_out, encoder);
    const StreamStatus status = feed(check, text, sizes.piece);
    return {status, sink.text, replacement.count()};
}

Result check_utf8(std::string_view text, const char* replace_by, Sizes sizes = {}) {
    std::vector<char> out(sizes.out);
    StringSink sink;
    Replacement replacement = make_replacement(replace_by);
    // The check alone, with no encoder behind it, so the sink shows the UTF-8 that the check
    // passes on.
    Utf8CheckStage check(replacement, out, sink);
    const StreamStatus status = feed(check, text, sizes.piece);
    return {status, sink.text, replacement.count()};
}

// Legacy to legacy: decode, then encode.
Result transcode(std::uint32_t from, std::uint32_t to, std::string_view text,
                 const char* replace_by = nullptr, Sizes sizes = {}) {
    // Each stage gets buffers of its own, because the decoder hands text to the encoder while both
    // are in the middle of their work.
    std::vector<char> in(sizes.in), out(sizes.out), collect(sizes.out), encode_in(sizes.in),
        encode_out(sizes.out);
    StringSink sink;
    Replacement replacement = make_replacement(replace_by);
    EncodeStage encoder(to, Output::plain, replacement, encode_in, encode_out, sink);
    DecodeStage decoder(legacy(from), replacement, in, out, collect, encoder);
    const StreamStatus status = feed(decoder, text, sizes.piece);
    return {status, sink.text, replacement.count()};
}

// Buffers from the smallest that hold one character up, pieces from single
// bytes up.
std::vector<Sizes> all_sizes() {
    // This gives 4 * 4 * 5 = 80 combinations. Four bytes is the least that holds the longest UTF-8
    // character, and the odd sizes make characters straddle a buffer's end at changing places.
    std::vector<Sizes> sizes;
    for (std::size_t in : {4, 5, 7, 4096})
        for (std::size_t out : {4, 5, 9, 4096})
            for (std::size_t piece : {1, 2, 3, 5, 4096})
                sizes.push_back({in, out, piece});
    return sizes;
}

std::string describe(Sizes sizes) {
    return " in=" + std::to_string(sizes.in) + " out=" + std::to_string(sizes.out) +
           " piece=" + std::to_string(sizes.piece);
}

TEST(CjkconvStream, DecodesAndEncodesEveryVectorAlikeWhateverTheSizes) {
    for (const TestVector& vector : kTestVectors)
        for (Sizes sizes : all_sizes()) {
            const Result decoded = decode(vector.conversion, vector.legacy, nullptr, sizes);
            ASSERT_TRUE(decoded.status.ok()) << vector.name << describe(sizes);
            ASSERT_EQ(decoded.text, vector.utf8) << vector.name << describe(sizes);
            // Some vectors decode to text that does not encode to the same bytes again, so for
            // those only the decoding half is checked.
            if (!vector.encodes_back)
                continue;
            const Result encoded = encode(vector.conversion, vector.utf8, nullptr, sizes);
            ASSERT_TRUE(encoded.status.ok()) << vector.name << describe(sizes);
            ASSERT_EQ(encoded.text, vector.legacy) << vector.name << describe(sizes);
        }
}

TEST(CjkconvStream, EscapesThatWriteNothingNeverStall) {
    // Each group opens a section, closes it and joins two lines: six bytes in, nothing out. An
    // input buffer of 6 holds exactly one group, so a loop that took "nothing written" for "no
    // progress" would hang or stop early here.
    std::string escapes;
    for (int i = 0; i < 500; ++i)
        escapes += "~{~}~\n";
    EXPECT_EQ(decode(kGb, escapes, nullptr, {6, 9, 4096}).text, "");
    // After 3000 silent bytes a character must still come out. In a section the bytes 0x30 0x21
    // stand for GB 2312 code B0A1, which is U+554A.
    EXPECT_EQ(decode(kGb, escapes + "~{0!", nullptr, {6, 9, 7}).text, "\u554A");
    // With 7 input bytes the six-byte groups no longer line up with the buffer, so escapes get
    // split across refills.
    EXPECT_EQ(decode(kGb, escapes + "A", nullptr, {7, 10, 1}).text, "A");
    // A text that ends inside an open section is complete as long as no pair has been begun.
    EXPECT_TRUE(decode(kGb, "~{").status.ok());
    for (std::size_t piece : {1, 2, 3, 6})
        EXPECT_EQ(decode(kGb, "~{0!0\"~}A", nullptr, {6, 9, piece}).text, "\u554A\u963FA");
}

TEST(CjkconvStream, EveryTextStartsOutsideAnHzSection) {
    std::vector<char> in(64), out(64), collect(64);
    StringSink sink;
    Replacement stop;
    DecodeStage stage(legacy(kGb), stop, in, out, collect, sink);
    // This text leaves its section open. If finishing did not reset the shift state, the "0!" of
    // the second text would decode as another U+554A instead of two ASCII characters.
    ASSERT_TRUE(feed(stage, "~{0!", 64).ok());
    ASSERT_TRUE(feed(stage, "0!", 64).ok());
    EXPECT_EQ(sink.text, "\u554A0!");
    EXPECT_EQ(sink.texts_finished, 2);
}

// Plain GB 2312: a '~' is a character wherever it stands, and no text
// decodes differently for being cut into other pieces.
TEST(CjkconvStream, PlainGb2312KeepsEveryTildeWhateverTheSizes) {
    // The samples hold what HZ would treat specially: a doubled tilde, a tilde before a line end,
    // and section marks. Others put tildes directly beside two-byte characters or in a run longer
    // than the small buffers, where a cut could change their meaning.
    const std::string_view texts[][2] = {
        {"a~~b, x~\ny, ~{ obj }\n", "a~~b, x~\ny, ~{ obj }\n"},
        {"cp ~~/a ~{x}", "cp ~~/a ~{x}"},
        {"~\xD6\xD0~", "~\u4E2D~"},
        {"\xD6\xD0~{\xD6\xD0~}\xD6\xD0", "\u4E2D~{\u4E2D~}\u4E2D"},
        {"~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~", "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~"},
        {"~", "~"},
        {"0!~{0!", "0!~{0!"},
    };
    for (const auto& [gb, utf8] : texts)
        for (Sizes sizes : all_sizes()) {
            // The reading is chosen by name because conversion number 16 would select HZ in the
            // numbered overload.
            const Result decoded = decode(reading("gb2312"), gb, nullptr, sizes);
            ASSERT_TRUE(decoded.status.ok()) << gb << describe(sizes);
            ASSERT_EQ(decoded.text, utf8) << gb << describe(sizes);
        }
}

// HZ as Python's `hz` codec writes it, whatever the pieces and buffers.
TEST(CjkconvStream, HzIsWrittenAsPythonWritesItWhateverTheSizes) {
    // HZ writes a GB 2312 code with the high bit of both bytes cleared: U+4E2D is D6D0, which
    // becomes 56 50, or "VP". Any ASCII character, a space or line end included, closes the
    // section first, and a literal tilde is doubled.
    const std::string_view cases[][2] = {
        {"\u4E2D\u6587", "~{VPND~}"},
        {"\u4E2D \u6587\n", "~{VP~} ~{ND~}\n"},
        {"\u4E2D\n\u6587", "~{VP~}\n~{ND~}"},
        {"~\u4E2D~", "~~~{VP~}~~"},
        {"a~b~{", "a~~b~~{"},
        {"\u4E2D\r\n", "~{VP~}\r\n"},
        {"", ""},
        {"plain ASCII\n", "plain ASCII\n"},
        {"\u554A\u963F\u30FB\u2015", "~{0!0\"!$!*~}"},
    };
    for (const auto& [utf8, hz] : cases)
        for (Sizes sizes : all_sizes()) {
            const Result encoded = encode(kGb, utf8, nullptr, sizes, Output::hz);
            ASSERT_TRUE(encoded.status.ok()) << utf8 << describe(sizes);
            ASSERT_EQ(encoded.text, hz) << utf8 << describe(sizes);
            // Reading the result back with large buffers checks that the escapes are not only as
            // expected but also decode to the original text.
            ASSERT_EQ(decode(kGb, encoded.text).text, utf8) << utf8 << describe(sizes);
        }
    // A substitute is ASCII: it closes the section like any other.
    const Result replaced = encode(kGb, "\u4E2D\u00B7\u4E2D", "?", {}, Output::hz);
    EXPECT_EQ(replaced.text, "~{VP~}?~{VP~}");
    const Result stopped = encode(kGb, "\u4E2D\u00B7\u4E2D", nullptr, {}, Output::hz);
    EXPECT_EQ(stopped.status.kind, Kind::unconvertible);
    // Offsets count bytes of the input, not characters: U+4E2D fills bytes 0 to 2, so the
    // unconvertible U+00B7 starts at 3.
    EXPECT_EQ(stopped.status.offset, 3u);
}

// EUC-KR output: the UHC extension codes (a byte below 0xA1) count as no
// code, at their offset, or are replaced.
TEST(CjkconvStream, EucKrOutputHasNoUhcExtensionCodes) {
    // U+AC00 is B0A1 in KS X 1001; U+AC02 is UHC 8141, U+C8A5 UHC A141.
    const std::string_view text = "\uAC00\uAC02x\uC8A5\uAC00";
    for (Sizes sizes : all_sizes()) {
        const Result stopped = encode(kUhc, text, nullptr, sizes, Output::ks_x_1001_only);
        ASSERT_EQ(stopped.status.kind, Kind::unconvertible) << describe(sizes);
        EXPECT_EQ(static_cast<std::uint32_t>(stopped.status.code_point), 0xAC02u);
        EXPECT_EQ(stopped.status.offset, 3u);
        EXPECT_EQ(stopped.text, "\xB0\xA1") << describe(sizes);
        const Result replaced = encode(kUhc, text, "?", sizes, Output::ks_x_1001_only);
        // The two replaced characters cover both ways to fall outside KS X 1001. In 81 41 the lead
        // is already too low, while in A1 41 only the trail is, so testing the lead byte alone
        // would let the second through.
        EXPECT_EQ(replaced.text, "\xB0\xA1?x?\xB0\xA1") << describe(sizes);
        EXPECT_EQ(replaced.replaced, 2u);
        // Plain output converts the same text completely, which shows that the codes exist and
        // that only the output mode refuses them.
        EXPECT_EQ(encode(kUhc, text, nullptr, sizes).text, "\xB0\xA1\x81\x41x\xA1\x41\xB0\xA1");
    }
}

// These must stay above kBadLegacyCases. Namespace-scope objects in one source file are
// initialised in the order of their definitions, and that table copies these values.
const LegacyEncoding kBig5Reading = reading("big5"), kUhcReading = reading("uhc"),
                     kHzReading = reading("hz"), kGbReading = reading("gb2312");

// `offset` counts legacy input bytes while `kept` is UTF-8 output, so their lengths need not
// agree: in "pair without a code" the offset is 2 but three bytes are kept.
struct BadLegacyCase {
    const char* name;
    LegacyEncoding encoding;
    std::string_view input;
    std::string_view replaced;  // with U+FFFD for each bad sequence
    Kind kind;                  // of the first bad sequence
    std::uint64_t offset;
    std::string_view bytes;
    std::string_view kept;      // output before it
};

// A lead whose next byte cannot be a trail is bad alone and that byte is read again: A4 then "1"
// gives U+FFFD and "1". A possible pair with no code, such as A4 80 in Big5, is one bad sequence
// of two bytes. Literals are split after some hex escapes because a following hex digit would
// otherwise join the escape.
const BadLegacyCase kBadLegacyCases[] = {
    {"lead before a line end", kBig5Reading, "x\xA4\ny\n", "x\uFFFD\ny\n", Kind::invalid_input, 1, "\xA4",
     "x"},
    {"lead before a digit", kBig5Reading, "\xA4" "1\xA4\xA4", "\uFFFD" "1\u4E2D", Kind::invalid_input, 0,
     "\xA4", ""},
    {"lead before 0xFF", kUhcReading, "a\xB0\xFF" "b", "a\uFFFD\uFFFD" "b", Kind::invalid_input, 1, "\xB0",
     "a"},
    {"pair without a code", kBig5Reading, "\xA4\xA4\xA4\x80" "c", "\u4E2D\uFFFD" "c", Kind::invalid_input, 2,
     "\xA4\x80", "\u4E2D"},
    {"stray bytes", kBig5Reading, "ab\xFF\x80\xFF" "c", "ab\uFFFD\uFFFD\uFFFD" "c", Kind::invalid_input, 2,
     "\xFF", "ab"},
    {"cut off at the end", kUhcReading, "A\xB0", "A\uFFFD", Kind::incomplete_input, 1, "\xB0", "A"},
    {"hz cut off inside a pair", kHzReading, "~{0!0", "\u554A\uFFFD", Kind::incomplete_input, 4, "0",
     "\u554A"},
    {"hz lone byte before a line end", kHzReading, "~{0!0\n0!", "\u554A\uFFFD\n0!", Kind::invalid_input, 4,
     "0", "\u554A"},
    {"hz lone byte before CR LF", kHzReading, "~{0\r\n~{0!", "\uFFFD\r\n\u554A", Kind::invalid_input, 2, "0",
     ""},
    {"hz pair without a code", kHzReading, "~{\x30\x7F~}x", "\uFFFDx", Kind::invalid_input, 2, "\x30\x7F",
     ""},
    {"hz tilde before a high byte", kHzReading, "~\xB0" "a", "~\uFFFD" "a", Kind::invalid_input, 1, "\xB0",
     "~"},
    {"hz lead before a line end", kHzReading, "\xB0\xA1\xB0\n", "\u554A\uFFFD\n", Kind::invalid_input, 2,
     "\xB0", "\u554A"},
    {"escapes before a bad byte", kHzReading, "~{~}~\n\xFF", "\uFFFD", Kind::invalid_input, 6, "\xFF", ""},
    {"gb2312 lead before a line end", kGbReading, "\xB0\xA1\xB0\n", "\u554A\uFFFD\n",
     Kind::invalid_input, 2, "\xB0", "\u554A"},
    {"gb2312 lead before a tilde", kGbReading, "x\xB0~{", "x\uFFFD~{", Kind::invalid_input, 1,
     "\xB0", "x"},
    {"gb2312 lead before a letter", kGbReading, "\xB0" "A\xB0\xA1", "\uFFFD" "A\u554A",
     Kind::invalid_input, 0, "\xB0", ""},
    {"gb2312 tilde before a lead at the end", kGbReading, "~~\xB0", "~~\uFFFD",
     Kind::incomplete_input, 2, "\xB0", "~~"},
    {"gb2312 pair without a code", kGbReading, "~\xA2\xA1~", "~\uFFFD~", Kind::invalid_input, 1,
     "\xA2\xA1", "~"},
};

TEST(CjkconvStream, BadLegacySequencesStopAtTheirOffsetOrAreReplacedWhateverTheSizes) {
    for (const BadLegacyCase& c : kBadLegacyCases)
        for (Sizes sizes : all_sizes()) {
            const Result stopped = decode(c.encoding, c.input, nullptr, sizes);
            ASSERT_EQ(stopped.status.kind, c.kind) << c.name << describe(sizes);
            // Silent escapes count towards the offset too: in "escapes before a bad byte" six
            // bytes write nothing, yet the bad byte must be reported at 6.
            EXPECT_EQ(stopped.status.offset, c.offset) << c.name << describe(sizes);
            EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(stopped.status.bytes.data()),
                                       stopped.status.byte_count),
                      c.bytes)
                << c.name;
            // Everything decoded before the bad sequence must have reached the sink by the time of
            // the stop, not be left in a buffer.
            EXPECT_EQ(stopped.text, c.kept) << c.name << describe(sizes);
            const Result replaced = decode(c.encoding, c.input, kFffd, sizes);
            // With a replacement even input cut off at the end finishes without error, its partial
            // character replaced like any other bad sequence.
            ASSERT_TRUE(replaced.status.ok()) << c.name;
            ASSERT_EQ(replaced.text, c.replaced) << c.name << describe(sizes);
        }
}

// A subpart ends where the next byte can no longer continue a valid character. F0 9F 98 before a
// letter is thus one '?', but ED A0 80 is three, since A0 may not follow ED and neither A0 nor 80
// can start a character.
struct Utf8Case {
    const char* name;
    std::string_view input;
    std::string_view replaced;  // each maximal ill-formed subpart one '?'
    Kind kind;
    std::uint64_t offset;
    std::string_view bytes;
};

const Utf8Case kUtf8Cases[] = {
    {"overlong slash", "ab\xC0\xAF\n", "ab??\n", Kind::invalid_input, 2, "\xC0"},
    {"surrogate", "\xED\xA0\x80" "a", "???a", Kind::invalid_input, 0, "\xED"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", "????", Kind::invalid_input, 0, "\xF4"},
    {"cut short by letters", "ab\xF0\x9F" "ABC", "ab?ABC", Kind::invalid_input, 2, "\xF0\x9F"},
    {"three of four bytes", "\xF0\x9F\x98" "A", "?A", Kind::invalid_input, 0, "\xF0\x9F\x98"},
    {"cut off at the end", "a\xE4\xB8", "a?", Kind::incomplete_input, 1, "\xE4\xB8"},
    {"lone lead at the end", "\xC3", "?", Kind::incomplete_input, 0, "\xC3"},
    {"stray bytes", "\x80\xBF\xFE\xFF", "????", Kind::invalid_input, 0, "\x80"},
};

TEST(CjkconvStream, IllFormedUtf8StopsAtItsOffsetOrIsReplacedWhateverTheSizes) {
    for (const Utf8Case& c : kUtf8Cases)
        for (Sizes sizes : all_sizes()) {
            // The stopping run uses the check alone, so the status and output compared below
            // cannot come from the encoder.
            const Result stopped = check_utf8(c.input, nullptr, sizes);
            ASSERT_EQ(stopped.status.kind, c.kind) << c.name << describe(sizes);
            EXPECT_EQ(stopped.status.offset, c.offset) << c.name << describe(sizes);
            EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(stopped.status.bytes.data()),
                                       stopped.status.byte_count),
                      c.bytes)
                << c.name << describe(sizes);
            // Well-formed text passes the check unchanged, so the output must equal the input up
            // to the offset.
            EXPECT_EQ(stopped.text, c.input.substr(0, c.offset)) << c.name << describe(sizes);
            // The replacing run goes through the Big5 encoder as well. The expected text works for
            // both because the well-formed parts of these cases are ASCII; a case with other
            // characters would need their Big5 bytes in `replaced`.
            const Result replaced = encode(kBig5, c.input, "?", sizes);
            ASSERT_TRUE(replaced.status.ok()) << c.name;
            ASSERT_EQ(replaced.text, c.replaced) << c.name << describe(sizes);
        }
}

TEST(CjkconvStream, UnconvertibleCharactersStopAtTheirInputOffsetOrAreReplaced) {
    // U+00B7 has no GB 2312 code; U+D55C (Hangul) none in Big5.
    for (Sizes sizes : all_sizes()) {
        const Result stopped = encode(kGb, "\xE5\x88\x97\xC2\xB7x", nullptr, sizes);
        ASSERT_EQ(stopped.status.kind, Kind::unconvertible) << describe(sizes);
        EXPECT_EQ(static_cast<std::uint32_t>(stopped.status.code_point), 0xB7u);
        EXPECT_EQ(stopped.status.offset, 3u);
        // Plain output writes GB 2312 bytes without HZ escapes: U+5217 becomes C1 D0.
        EXPECT_EQ(stopped.text, "\xC1\xD0");
        const Result replaced = encode(kGb, "\xE5\x88\x97\xC2\xB7x", "?", sizes);
        EXPECT_EQ(replaced.text, "\xC1\xD0?x") << describe(sizes);
        EXPECT_EQ(replaced.replaced, 1u);

        // Between two legacy encodings the offset is that of the input.
        const Result across = transcode(kUhc, kBig5, "ab~{\xC7\xD1 \xF1\xE9", nullptr, sizes);
        ASSERT_EQ(across.status.kind, Kind::unconvertible) << describe(sizes);
        EXPECT_EQ(static_cast<std::uint32_t>(across.status.code_point), 0xD55Cu);
        EXPECT_EQ(across.status.offset, 4u) << describe(sizes);
        EXPECT_EQ(across.text, "ab~{");
        // This case tells input offsets from those in the UTF-8 between the stages. The escapes
        // and the first pair take 8 input bytes but give only the three UTF-8 bytes of U+554A, so
        // an untranslated offset would be 3. CG is code C3C7, a character Big5 lacks.
        const Result hz = transcode(kGb, kBig5, "~{0!~}~{CG", nullptr, sizes);
        ASSERT_EQ(hz.status.kind, Kind::unconvertible) << describe(sizes);
        EXPECT_EQ(hz.status.offset, 8u) << describe(sizes);
        // One replacement comes from each stage: C7 D1 decodes to U+D55C, which the encoder cannot
        // write, and FF is already bad for the decoder. The shared count must therefore be 2.
        const Result both = transcode(kUhc, kBig5, "\xC7\xD1\xFF \xF1\xE9", "*", sizes);
        EXPECT_EQ(both.text, "** \xA4\xA4") << describe(sizes);
        EXPECT_EQ(both.replaced, 2u);
    }
}

// Random legacy bytes, rich in the bytes that matter: whatever the sizes,
// the same output, only well-formed UTF-8, and the same count.
TEST(CjkconvStream, RandomLegacyInputDecodesAlikeWhateverTheSizes) {
    const char interesting[] = {'~', '{', '}', '\n', '\r', '0', '!', 'A', '\x80', '\xFF', '\xA4',
                                '\xB0', '\xA1', '\xC7', '\xD1', '\x21', '\x7E', '\x40'};
    // The seed is fixed and the standard defines this generator's sequence, so every run tests the
    // same texts and a reported round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::string text;
        // About two bytes in three come from the list, so escapes, leads and line ends meet often;
        // the rest may take any byte value.
        for (int i = 0; i < 300; ++i)
            text += random() % 3 ? interesting[random() % sizeof interesting]
                                 : static_cast<char>(random() % 256);
        for (LegacyEncoding encoding : {kBig5Reading, kUhcReading, kHzReading, kGbReading}) {
            // The reference run: 300 bytes fit the default piece and buffers, so the text arrives
            // in a single put. The small-buffer runs below are compared with it.
            const Result whole = decode(encoding, text, kFffd);
            ASSERT_TRUE(whole.status.ok());
            // Checking without a replacement makes the first ill-formed byte a failure, so the
            // decoder cannot hide behind a substitution here.
            ASSERT_TRUE(check_utf8(whole.text, nullptr).status.ok()) << round;
            for (Sizes sizes : {Sizes{4, 4, 1}, Sizes{5, 9, 3}, Sizes{7, 5, 2}}) {
                const Result cut = decode(encoding, text, kFffd, sizes);
                ASSERT_EQ(cut.text, whole.text)
                    << encoding.conversion << " round " << round << describe(sizes);
                // Equal text alone would not show a sequence that was replaced once but counted
                // twice when it was cut, so the counts are compared too.
                ASSERT_EQ(cut.replaced, whole.replaced);
            }
            // Without replacement: the output before the stop is a prefix.
            const Result stopped = decode(encoding, text, nullptr, {5, 9, 3});
            // The comparison covers the length of the stopped output, so it also fails if that
            // output is longer than the whole.
            ASSERT_EQ(whole.text.compare(0, stopped.text.size(), stopped.text), 0) << round;
        }
    }
}

} // namespace
