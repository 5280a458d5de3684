// The readings of a text as the encodings that are easily taken for the
// detector's own: each weighed as the detector's own readings are, so that
// the decision can set them side by side (detect.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "cjkconv/detect.h"
#include "cjkconv/detect_evidence.h"

namespace cjkconv::detect {

struct ForeignReading {
    Foreign encoding = Foreign::none;
    Evidence evidence;
};

// A reading's evidence, kept as the library's readings keep theirs.
class Tally {
public:
    explicit Tally(Table like) : spacing_(kAdjacentWeight[like], kSpacedWeight[like], kGluedWeight[like]) {}

    // Takes the ASCII from bytes[i] on; returns where it ends.  Only the
    // last byte of a run counts when the spacing has nothing to track.
    std::size_t ascii_from(std::span<const unsigned char> bytes, std::size_t i) {
        if (!spacing_.idle()) {
            evidence_.score += spacing_.ascii(bytes[i]);
            return i + 1;
        }
        const std::size_t end = i + ascii_prefix_length(bytes.subspan(i));
        spacing_.ascii(bytes[end - 1]);
        return end;
    }
    bool hopeless() const { return detect::hopeless(evidence_); }
    void wide(int weight, bool letter) {
        if (weight <= kInvalidWeight) {
            invalid();
            return;
        }
        evidence_.score += weight + spacing_.wide(letter);
        evidence_.letters += letter ? 1 : 0;
        ++evidence_.characters;
    }
    void invalid() {
        evidence_.score += kInvalidWeight;
        ++evidence_.invalid;
        spacing_.other();
    }
    const Evidence& evidence() const { return evidence_; }

private:
    Spacing spacing_;
    Evidence evidence_;
};

// EUC-JP, Shift_JIS, Johab, UTF-16LE and BE, the single-byte code pages.
inline constexpr std::size_t kForeignReadingCount = 5 + kSingleByteCount;

// The readings of a text, handed longer and longer prefixes of it as the
// readings of detect_evidence.h are.
class ForeignReadings {
public:
    ForeignReadings();
    // As the readings of detect_evidence.h; UTF-16's two read every byte
    // still, since the units are pairs from the first byte on.
    void skip(std::size_t at);
    void advance(std::span<const unsigned char> prefix);
    std::array<ForeignReading, kForeignReadingCount> readings() const;

    struct Cursor {
        std::size_t at = 0;
        Tally tally;
    };
    struct SingleByteCursor {
        std::size_t at = 0;
        bool after_high = false;
        unsigned char previous = 0; // the byte before, when after_high
        Evidence evidence;
    };
    struct Utf16Cursor {
        std::size_t at = 0;
        Evidence evidence;
    };

private:
    Cursor euc_jp_, shift_jis_, johab_;
    std::array<SingleByteCursor, kSingleByteCount> single_byte_{};
    Utf16Cursor utf16le_, utf16be_;
    std::size_t skipped_ = 0;    // ASCII at the start, passed over
    std::size_t counted_ = 0;    // bytes looked at for the two below
    std::size_t high_bytes_ = 0; // bytes from 0x80 up
    bool zero_byte_ = false;
    bool utf16_ = false; // read as UTF-16: it may be
};

// The whole of `bytes` read once each way.
std::array<ForeignReading, kForeignReadingCount> read_foreign(std::span<const unsigned char> bytes);

// The tables of the library (bit 1 << Table) that read every pair of
// `bytes` as EUC-JP does, as the same characters; 0 when any pair is no
// JIS X 0208 cell.  The end's cut pair is left out.
std::uint8_t euc_jp_same_as(std::span<const unsigned char> bytes);

// The hangul syllable of a Johab code (lead << 8 | trail) of the hangul
// area, or 0 for none: 1, then five bits each for the initial, the medial
// and the final.
char32_t johab_syllable(unsigned code);

// What a text of ASCII bytes alone may be instead of ASCII: ISO-2022-JP or
// -KR by their escapes, UTF-16 by its zero bytes, or UTF-16 of kana and
// hanzi whose bytes all happen to be below 0x80; none otherwise.
Foreign seven_bit_foreign(std::span<const unsigned char> bytes);

} // namespace cjkconv::detect
