// The decision among the readings of a text.
//
// A text with no byte above 0x7F is ASCII, hence UTF-8, unless its "~{"
// sections decode as GB 2312 text (then it is HZ), or it has the escapes of
// ISO-2022-JP or -KR or the zero bytes of UTF-16.  Any other text is read
// as UTF-8 (where it has the exact form), as GB 2312 (with '~' an ordinary
// byte), Big5 and UHC through the library, and as each of the encodings
// that are easily taken for them (detect_foreign.h).  Each reading scores
// how much likelier its characters are as text than as random bytes.
//
// One of ours wins when it is well above random bytes and well ahead of
// every other reading, ours or not; or when it is the only one of ours
// that reads every byte and no other encoding reads them all about as
// well.  A foreign reading well ahead of all of ours makes the answer
// "unknown (looks like ...)": the text is never named one of ours then.
// Where the whole text leaves that undecided, two of ours that read it as
// the same characters are one reading (either converts it alike), and so
// is EUC-JP with one of ours it reads alike; the rules then decide again.
#include "cjkconv/detect.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <span>

#include "cjkconv/detect_evidence.h"
#include "cjkconv/detect_foreign.h"

namespace cjkconv {

namespace {

using detect::Evidence;

// Scores are in thousandths of a nat.  The winner must be ahead of the next
// reading by odds of about 150 to 1 ...
constexpr long kMargin = 5000;
// ... and ahead of random bytes by about 20 to 1.
constexpr long kMinimumEvidence = 3000;
// How far below random bytes, per character, the only reading of ours that
// reads every byte may be and still be named: half a nat.
constexpr long kCleanDeficit = 500;
// A "~{" in 7-bit text: ASCII text seldom holds one; HZ opens every section
// with it.
constexpr long kHzOpeningWeight = 4000;

// Evidence so strong that more bytes would not change the answer: the
// winner ahead of random bytes and of the next reading by e^40 or more.
constexpr long kConclusive = 40000;

// Valid UTF-8 with this many sequences and conclusive evidence is UTF-8
// whatever the other readings say: the lead bytes of legacy double-byte
// text are mostly ones that UTF-8 has only inside a sequence, so it does
// not form that many valid ones in a row.  The other readings are then not
// read at all.
constexpr std::size_t kConclusiveUtf8Sequences = 32;

// A text longer than this is first judged on its first 1 KiB, 2 KiB, and so
// on (counted from its first byte above 0x7F once there is one), and the
// first conclusive answer stands.  The prefixes depend on the text alone,
// so a caller that streams gets the answer a caller with the whole text
// gets; the readings go on from one prefix to the next, so each byte is
// read once.
constexpr std::size_t kFirstCheckpoint = 1024;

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

Judgement unknown(std::uint8_t candidates, Foreign looks_like = Foreign::none,
                  bool conclusive = false) {
    Judgement judgement;
    judgement.detection.verdict = Detection::Verdict::unknown;
    judgement.detection.candidates = candidates;
    judgement.detection.looks_like = candidates == 0 ? looks_like : Foreign::none;
    judgement.conclusive = conclusive;
    return judgement;
}

// `last`: no longer prefix will be judged.  Only then does it matter what
// else 7-bit text could be, since no answer about it is conclusive.
Judgement judge_seven_bit(std::span<const unsigned char> bytes, bool last) {
    if (const Foreign foreign = last ? detect::seven_bit_foreign(bytes) : Foreign::none;
        foreign != Foreign::none)
        return unknown(0, foreign);
    const std::size_t openings = detect::count_hz_openings(bytes);
    if (openings > 0) {
        const Evidence hz = detect::read_as_table(detect::kGbTable, true, bytes);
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

// One reading: of ours (`foreign` none) or of another encoding.
struct Reading {
    DetectedEncoding ours = DetectedEncoding::utf8;
    Foreign foreign = Foreign::none;
    Evidence evidence;
    // Another of ours reads every byte as the same characters (and was
    // dropped for this one).
    bool stands_for_two = false;

    bool is_ours() const { return foreign == Foreign::none; }
};

// Up to four of ours, five foreign double-byte and Unicode forms, the
// single-byte code pages and GBK.
constexpr std::size_t kMostReadings = 4 + detect::kForeignReadingCount + 1;

struct Readings {
    std::array<Reading, kMostReadings> all;
    std::size_t count = 0;

    void add(const Reading& reading) { all[count++] = reading; }
    std::span<Reading> view() { return std::span(all).first(count); }
};

// The readings of one text, each handed the prefixes it is judged on in
// turn and reading only the bytes it has not read yet.
class TextReadings {
public:
    // The bytes before `first_high`, the first above 0x7F, are ASCII.
    explicit TextReadings(std::size_t first_high) : first_high_(first_high) {
        const std::size_t at = first_high > 0 ? first_high - 1 : 0; // its last byte counts
        utf8_.skip(at);
        for (detect::TableReading* reading : {&gb_, &big5_, &uhc_})
            reading->skip(at);
        foreign_.skip(at);
        gbk_.skip(at);
    }
    // Whether `bytes`, a prefix of the text, is all ASCII.
    bool seven_bit(std::span<const unsigned char> bytes) const { return bytes.size() <= first_high_; }
    Readings read_eight_bit(std::span<const unsigned char> bytes);
    const detect::Utf8Form& utf8(std::span<const unsigned char> bytes) {
        utf8_.advance(bytes);
        return utf8_.form();
    }

private:
    std::size_t first_high_;
    detect::Utf8Reading utf8_;
    detect::TableReading gb_{detect::kGbTable, false};
    detect::TableReading big5_{detect::kBig5Table, false};
    detect::TableReading uhc_{detect::kUhcTable, false};
    detect::ForeignReadings foreign_;
    detect::GbkReading gbk_;
};

Readings TextReadings::read_eight_bit(std::span<const unsigned char> bytes) {
    Readings readings;
    const detect::Utf8Form& utf8 = this->utf8(bytes);
    if (utf8.valid) {
        // Valid UTF-8 reads every byte, if only as the start of a character
        // that the end cuts short.
        Evidence evidence;
        evidence.score = utf8.score;
        evidence.characters = std::max<std::size_t>(utf8.multibyte, 1);
        evidence.letters = evidence.characters;
        readings.add({DetectedEncoding::utf8, Foreign::none, evidence});
    }
    for (detect::TableReading* reading : {&gb_, &big5_, &uhc_})
        reading->advance(bytes);
    const Evidence& gb = gb_.evidence();
    readings.add({DetectedEncoding::gb2312, Foreign::none, gb});
    readings.add({DetectedEncoding::big5, Foreign::none, big5_.evidence()});
    readings.add({DetectedEncoding::uhc, Foreign::none, uhc_.evidence()});
    foreign_.advance(bytes);
    for (const detect::ForeignReading& foreign : foreign_.readings())
        readings.add({DetectedEncoding::utf8, foreign.encoding, foreign.evidence});
    // GBK reads GB 2312 text as GB 2312 does: it is another reading only
    // where GB 2312 has bytes that are no character.
    if (gb.invalid > 0) {
        gbk_.advance(bytes);
        readings.add({DetectedEncoding::utf8, gbk_.four_byte_forms() > 0 ? Foreign::gb18030 : Foreign::gbk,
                      gbk_.evidence()});
    }
    std::ranges::stable_sort(readings.view(), std::ranges::greater{},
                             [](const Reading& r) { return r.evidence.score; });
    return readings;
}

// Every byte a character, and none of them a letter.
bool symbols_only(const Evidence& evidence) { return evidence.clean() && evidence.letters == 0; }

// The decision among `all`, sorted best first.
Judgement weigh(std::span<const Reading> all) {
    const Reading& best = all[0];
    const long next = all.size() > 1 ? all[1].evidence.score : std::numeric_limits<long>::min() / 2;
    const long lead = best.evidence.score - next;
    if (best.is_ours() && lead >= kMargin && best.evidence.score >= kMinimumEvidence) {
        // Symbols are in all three code sets, each in other places, and the
        // rows of symbols of one set (kana, Greek, Cyrillic, box drawing) lie
        // where another keeps its common hanzi: where the same bytes read as
        // symbols alone in another of ours, the hanzi prove nothing.
        std::uint8_t symbol_readings = 0;
        for (const Reading& reading : all.subspan(1))
            if (reading.is_ours() && reading.ours != DetectedEncoding::utf8 && symbols_only(reading.evidence))
                symbol_readings |= bit(reading.ours);
        if (symbol_readings != 0 && best.evidence.letters > 0)
            return unknown(bit(best.ours) | symbol_readings);
        return decided(best.ours, best.evidence.score >= kConclusive && lead >= kConclusive);
    }

    // The only one of ours that reads every byte is the answer even with
    // little evidence, unless another encoding reads them all about as well.
    // A double-byte one must still be near random bytes (kCleanDeficit per
    // character at worst): a few letters of a code page not recognised often
    // make valid Big5 pairs, each an odd character, while even Korean with
    // many hanja stays close.  (UTF-8's exact form is rare enough by chance.)
    const Reading* clean = nullptr;
    std::uint8_t clean_ours = 0;
    const Reading* best_ours = nullptr;
    for (const Reading& reading : all) {
        if (!reading.is_ours())
            continue;
        if (best_ours == nullptr)
            best_ours = &reading;
        if (reading.evidence.clean()) {
            clean_ours |= bit(reading.ours);
            if (clean == nullptr)
                clean = &reading;
        }
    }
    if (std::popcount(clean_ours) == 1 &&
        (clean->ours == DetectedEncoding::utf8 ||
         clean->evidence.score > -kCleanDeficit * static_cast<long>(clean->evidence.characters))) {
        const bool rivalled = std::ranges::any_of(all, [&](const Reading& r) {
            return !r.is_ours() && r.evidence.clean() && r.evidence.score >= clean->evidence.score - kMargin;
        });
        if (!rivalled)
            return decided(clean->ours, false);
    }

    if (!best.is_ours()) {
        const long ahead = best.evidence.score - best_ours->evidence.score;
        if (ahead >= kMargin && best.evidence.score >= kMinimumEvidence)
            return unknown(0, best.foreign, best.evidence.score >= kConclusive && ahead >= kConclusive);
    }

    // Undecided: the encodings of ours that read every byte about as well as
    // the best reading, or all of ours that read every byte where two or
    // more do; or, where none does, those about as likely as the best
    // reading and likelier than random bytes.
    std::uint8_t candidates = 0;
    for (const Reading& reading : all)
        if (reading.is_ours() && reading.evidence.clean() &&
            reading.evidence.score >= best.evidence.score - kMargin)
            candidates |= bit(reading.ours);
    // A reading that stands for two of ours counts as two.
    const bool stands_for_two = std::ranges::any_of(all, [](const Reading& r) { return r.stands_for_two; });
    if (std::popcount(clean_ours) >= 2 || stands_for_two)
        candidates = clean_ours;
    if (candidates == 0 && best.evidence.score > 0)
        for (const Reading& reading : all)
            if (reading.is_ours() && reading.evidence.score >= best.evidence.score - kMargin)
                candidates |= bit(reading.ours);
    return unknown(candidates);
}

// Drops each double-byte reading of ours that reads every byte as the same
// characters as a better one of ours (of two that score alike, the first
// of GB 2312, Big5, UHC stays): converting with either gives the same
// text, so the two are one reading, not a choice.  Drops EUC-JP too where
// it reads the text as one of ours does (fullwidth letters, kana): it is
// no evidence against that one.  Returns whether it dropped any.
bool merge_identical(Readings& readings, std::span<const unsigned char> bytes) {
    const auto table_of = [](const Reading& r) {
        return r.ours == DetectedEncoding::gb2312 ? detect::kGbTable
               : r.ours == DetectedEncoding::big5 ? detect::kBig5Table
                                                  : detect::kUhcTable;
    };
    const auto mergeable = [](const Reading& r) {
        return r.is_ours() && r.ours != DetectedEncoding::utf8 && r.evidence.clean();
    };
    unsigned clean_tables = 0;
    for (const Reading& reading : readings.view())
        if (mergeable(reading))
            clean_tables |= 1u << table_of(reading);
    Readings kept;
    bool dropped = false;
    for (const Reading& reading : readings.view()) {
        bool same = false;
        if (reading.foreign == Foreign::euc_jp) {
            same = reading.evidence.clean() && (detect::euc_jp_same_as(bytes) & clean_tables) != 0;
        } else if (mergeable(reading)) {
            for (Reading& better : kept.view()) {
                if (mergeable(better) && detect::same_characters(table_of(better), table_of(reading), bytes)) {
                    better.stands_for_two = same = true;
                    break;
                }
            }
        }
        if (same)
            dropped = true;
        else
            kept.add(reading);
    }
    if (dropped)
        readings = kept;
    return dropped;
}

// `last`: as judge_seven_bit.
Judgement judge_eight_bit(std::span<const unsigned char> bytes, bool last, TextReadings& text) {
    const detect::Utf8Form& utf8 = text.utf8(bytes);
    if (utf8.valid && utf8.multibyte >= kConclusiveUtf8Sequences && utf8.score >= kConclusive)
        return decided(DetectedEncoding::utf8, true);
    // Short of that, valid UTF-8 is judged on the whole window: the other
    // readings are read only once it is.
    if (utf8.valid && !last)
        return unknown(bit(DetectedEncoding::utf8));
    Readings readings = text.read_eight_bit(bytes);
    const Judgement judgement = weigh(readings.view());
    // Readings that are one are looked for only where the answer would be
    // undecided, and only in the last judgement: a prefix that two of ours
    // read alike says nothing of the rest.
    if (!last || judgement.detection.verdict == Detection::Verdict::decided || !merge_identical(readings, bytes))
        return judgement;
    return weigh(readings.view());
}

Judgement judge(std::span<const unsigned char> bytes, bool last, TextReadings& text) {
    if (text.seven_bit(bytes))
        return judge_seven_bit(bytes, last);
    return judge_eight_bit(bytes, last, text);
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
    // Where the first byte above 0x7F is, when the window has one.
    const std::size_t first_high = detect::ascii_prefix_length(window);
    TextReadings text(first_high);
    const bool high_seen = first_high < window.size();
    std::size_t checkpoint = kFirstCheckpoint;
    bool after_high = false;
    for (;;) {
        if (high_seen && !after_high && checkpoint > first_high) {
            // From the first byte that is not ASCII on, the checkpoints are
            // 1 KiB, 2 KiB... after it: text that opens with pages of ASCII
            // is judged as soon as there is something to judge.
            checkpoint = first_high + kFirstCheckpoint;
            after_high = true;
        }
        if (checkpoint > window.size() || checkpoint >= kDetectWindow)
            break;
        if (checkpoint == window.size() && whole_text)
            break; // judged below as the whole text
        const Judgement judgement = judge(window.first(checkpoint), false, text);
        if (judgement.conclusive)
            return judgement.detection;
        checkpoint = after_high ? first_high + 2 * (checkpoint - first_high) : 2 * checkpoint;
    }
    if (decide_now)
        return judge(window, true, text).detection;
    Detection detection;
    detection.verdict = Detection::Verdict::need_more;
    detection.bytes_wanted = std::min(checkpoint, kDetectWindow);
    return detection;
}

std::string_view foreign_name(Foreign encoding) {
    switch (encoding) {
    case Foreign::none:
        return "";
    case Foreign::euc_jp:
        return "euc-jp";
    case Foreign::shift_jis:
        return "shift_jis";
    case Foreign::iso_2022_jp:
        return "iso-2022-jp";
    case Foreign::johab:
        return "johab";
    case Foreign::iso_2022_kr:
        return "iso-2022-kr";
    case Foreign::gbk:
        return "gbk";
    case Foreign::gb18030:
        return "gb18030";
    case Foreign::windows_1251:
        return "windows-1251";
    case Foreign::koi8_r:
        return "koi8-r";
    case Foreign::iso_8859_7:
        return "iso-8859-7";
    case Foreign::windows_1252:
        return "windows-1252";
    case Foreign::windows_874:
        return "windows-874";
    case Foreign::utf_16le:
        return "utf-16le";
    case Foreign::utf_16be:
        return "utf-16be";
    }
    return "?";
}

std::string describe(const Detection& detection) {
    if (detection.verdict == Detection::Verdict::decided)
        return std::string(detected_name(detection.encoding));
    if (detection.looks_like != Foreign::none)
        return "unknown (looks like " + std::string(foreign_name(detection.looks_like)) + ")";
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
