// The decision among the readings of a text.
//
// A text with no byte above 0x7F is ASCII, hence UTF-8, unless its "~{"
// sections decode as GB 2312 text: then it is HZ.  A text with such bytes
// is UTF-8 when it has UTF-8's exact form, which legacy text almost never
// has.  Otherwise it is read as GB 2312 (with '~' an ordinary byte), Big5
// and UHC through the library; each reading scores how much likelier its
// characters are as text than as random bytes (detect_evidence.h), and the
// best reading wins when it is both well above random bytes and well ahead
// of the next one.
#include "cjkconv/detect.h"

#include <algorithm>
#include <array>
#include <bit>
#include <span>

#include "cjkconv/detect_evidence.h"

namespace cjkconv {

namespace {

using detect::Evidence;

// Scores are in thousandths of a nat.  The winner must be ahead of the next
// reading by odds of about 150 to 1 ...
constexpr long kMargin = 5000;
// ... and ahead of random bytes by about 20 to 1.
constexpr long kMinimumEvidence = 3000;
// A "~{" in 7-bit text: ASCII text seldom holds one; HZ opens every section
// with it.
constexpr long kHzOpeningWeight = 4000;

// Evidence so strong that more bytes would not change the answer: the
// winner ahead of random bytes and of the next reading by e^40 or more, or
// this many UTF-8 sequences.
constexpr long kConclusive = 40000;
constexpr std::size_t kConclusiveUtf8Sequences = 32;

// A text longer than this is first judged on its first 4 KiB, 8 KiB, and so
// on, and the first conclusive answer stands.  The prefixes are fixed, so a
// caller that streams gets the answer a caller with the whole text gets.
constexpr std::size_t kFirstCheckpoint = 4096;

struct Judgement {
    Detection detection;
    bool conclusive = false;
};

Judgement decided(DetectedEncoding encoding, bool conclusive) {
    Judgement judgement;
    judgement.detection.verdict = Detection::Verdict::decided;
    judgement.detection.encoding = encoding;
    judgement.conclusive = conclusive;
    return judgement;
}

std::uint8_t bit(DetectedEncoding encoding) {
    return static_cast<std::uint8_t>(1u << static_cast<int>(encoding));
}

Judgement unknown(std::uint8_t candidates) {
    Judgement judgement;
    judgement.detection.verdict = Detection::Verdict::unknown;
    judgement.detection.candidates = candidates;
    return judgement;
}

Judgement judge_seven_bit(std::span<const unsigned char> bytes, bool at_end) {
    const std::size_t openings = detect::count_hz_openings(bytes);
    if (openings > 0) {
        const Evidence hz = detect::read_as_table(detect::kGbTable, true, bytes, at_end);
        const long score = hz.score + static_cast<long>(openings) * kHzOpeningWeight;
        // Plain ASCII scores 0: HZ must beat it by the same margin as any
        // winner, and with letters, not symbols alone.
        if (hz.letters > 0 && score >= kMargin)
            return decided(DetectedEncoding::hz, score >= kConclusive);
        if (hz.characters > 0 && hz.invalid == 0)
            return unknown(bit(DetectedEncoding::utf8) | bit(DetectedEncoding::hz));
    }
    // More bytes could still hold anything.
    return decided(DetectedEncoding::utf8, false);
}

struct Reading {
    DetectedEncoding encoding;
    Evidence evidence;
};

// The three double-byte readings, best first.
std::array<Reading, 3> read_double_byte(std::span<const unsigned char> bytes, bool at_end) {
    std::array<Reading, 3> readings{{
        {DetectedEncoding::gb2312, detect::read_as_table(detect::kGbTable, false, bytes, at_end)},
        {DetectedEncoding::big5, detect::read_as_table(detect::kBig5Table, false, bytes, at_end)},
        {DetectedEncoding::uhc, detect::read_as_table(detect::kUhcTable, false, bytes, at_end)},
    }};
    std::ranges::stable_sort(readings, std::ranges::greater{},
                             [](const Reading& r) { return r.evidence.score; });
    return readings;
}

// Every byte a character, and none of them a letter.
bool symbols_only(const Evidence& evidence) {
    return evidence.characters > 0 && evidence.letters == 0 && evidence.invalid == 0;
}

Judgement judge_double_byte(const std::array<Reading, 3>& readings) {
    const Evidence& best = readings[0].evidence;
    const long lead = best.score - readings[1].evidence.score;
    // Symbols are in all three code sets, each in other places: text of
    // symbols alone does not tell the code set.  And the rows of symbols of
    // one set (kana, Greek, Cyrillic, pinyin, box drawing) lie where another
    // keeps its common hanzi: where the same bytes read as symbols alone
    // elsewhere, the hanzi that the best reading finds prove nothing.
    std::uint8_t symbol_readings = 0;
    for (const Reading& reading : std::span(readings).subspan(1))
        if (symbols_only(reading.evidence))
            symbol_readings |= bit(reading.encoding);
    if (best.score >= kMinimumEvidence && lead >= kMargin && best.letters > 0) {
        if (symbol_readings != 0)
            return unknown(bit(readings[0].encoding) | symbol_readings);
        return decided(readings[0].encoding, best.score >= kConclusive && lead >= kConclusive);
    }
    std::uint8_t candidates = 0;
    // Readings no likelier than random bytes are no candidates.
    if (best.score > 0)
        for (const Reading& reading : readings)
            if (reading.evidence.score >= best.score - kMargin)
                candidates |= bit(reading.encoding);
    return unknown(candidates);
}

// Valid UTF-8 that double-byte text could also have formed: two-byte
// sequences only, none of U+0080-U+00FF (Greek, Cyrillic, the later Latin
// letters...).  It is never taken for double-byte text, but where a
// double-byte reading is as good, the answer is unknown.
Judgement judge_plain_utf8(std::span<const unsigned char> bytes, bool at_end,
                           std::size_t sequences) {
    const Judgement legacy = judge_double_byte(read_double_byte(bytes, at_end));
    std::uint8_t candidates = legacy.detection.candidates;
    if (legacy.detection.verdict == Detection::Verdict::decided)
        candidates = bit(legacy.detection.encoding);
    if (candidates == 0)
        return decided(DetectedEncoding::utf8, sequences >= kConclusiveUtf8Sequences);
    return unknown(candidates | bit(DetectedEncoding::utf8));
}

Judgement judge(std::span<const unsigned char> bytes, bool at_end) {
    if (detect::ascii_prefix_length(bytes) == bytes.size())
        return judge_seven_bit(bytes, at_end);
    const detect::Utf8Form utf8 = detect::check_utf8(bytes, at_end);
    if (!utf8.valid)
        return judge_double_byte(read_double_byte(bytes, at_end));
    if (utf8.telling == 0)
        return judge_plain_utf8(bytes, at_end, utf8.multibyte);
    return decided(DetectedEncoding::utf8, utf8.multibyte >= kConclusiveUtf8Sequences);
}

} // namespace

std::string_view detected_name(DetectedEncoding encoding) {
    switch (encoding) {
    case DetectedEncoding::utf8:
        return "utf-8";
    case DetectedEncoding::gb2312:
        return "gb2312";
    case DetectedEncoding::hz:
        return "hz";
    case DetectedEncoding::big5:
        return "big5";
    case DetectedEncoding::uhc:
        return "uhc";
    }
    return "?";
}

Detection detect_encoding(std::span<const unsigned char> prefix, bool at_end) {
    const auto window = prefix.first(std::min(prefix.size(), kDetectWindow));
    const bool decide_now = at_end || prefix.size() >= kDetectWindow;
    const bool whole_text = at_end && prefix.size() <= kDetectWindow;
    std::size_t checkpoint = kFirstCheckpoint;
    for (; checkpoint <= window.size() && checkpoint < kDetectWindow; checkpoint *= 2) {
        if (checkpoint == window.size() && whole_text)
            break; // judged below as the whole text
        const Judgement judgement = judge(window.first(checkpoint), false);
        if (judgement.conclusive)
            return judgement.detection;
    }
    if (decide_now)
        return judge(window, whole_text).detection;
    Detection detection;
    detection.verdict = Detection::Verdict::need_more;
    detection.bytes_wanted = std::min(checkpoint, kDetectWindow);
    return detection;
}

std::string describe(const Detection& detection) {
    if (detection.verdict == Detection::Verdict::decided)
        return std::string(detected_name(detection.encoding));
    std::string names;
    int listed = 0;
    const int count = std::popcount(detection.candidates);
    for (int i = 0; i < kDetectedEncodingCount; ++i) {
        const auto encoding = static_cast<DetectedEncoding>(i);
        if (!detection.is_candidate(encoding))
            continue;
        if (listed > 0)
            names += listed + 1 == count ? " or " : ", ";
        names += detected_name(encoding);
        ++listed;
    }
    return names.empty() ? "unknown" : "unknown (" + names + ")";
}

} // namespace cjkconv
