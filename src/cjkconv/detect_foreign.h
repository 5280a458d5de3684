// The readings of a text as the encodings that are easily taken for the
// detector's own: each weighed as the detector's own readings are, so that
// the decision can set them side by side (detect.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "cjkconv/detect.h"
#include "cjkconv/detect_evidence.h"

namespace cjkconv::detect {

struct ForeignReading {
    Foreign encoding = Foreign::none;
    Evidence evidence;
};

// EUC-JP, Shift_JIS, Johab, the single-byte code pages, UTF-16LE and BE.
inline constexpr std::size_t kForeignReadingCount = 5 + kSingleByteCount;
std::array<ForeignReading, kForeignReadingCount> read_foreign(std::span<const unsigned char> bytes);

// The hangul syllable of a Johab code (lead << 8 | trail) of the hangul
// area, or 0 for none: 1, then five bits each for the initial, the medial
// and the final.
char32_t johab_syllable(unsigned code);

// What a text of ASCII bytes alone may be instead of ASCII: ISO-2022-JP or
// -KR by their escapes, UTF-16 by its zero bytes, or UTF-16 of kana and
// hanzi whose bytes all happen to be below 0x80; none otherwise.
Foreign seven_bit_foreign(std::span<const unsigned char> bytes);

} // namespace cjkconv::detect
