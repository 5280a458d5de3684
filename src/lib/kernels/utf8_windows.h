// The constant tables with which the encoder's AVX2 kernel cuts a window
// of UTF-8 into characters.
//
// A window is 12 bytes of source that begin at a character and hold only
// well-formed one-, two- and three-byte forms (the kernel checks that
// first), so the first four characters of a window always end inside it.
// Which bytes end a character (bit i set when byte i does) is all it takes
// to know where those four characters lie: kWindowSteps, indexed by that
// 12-bit mask, tells how many of them there are (fewer than four where the
// checked stretch ends early), how many bytes they take, and which of the
// kWindowPatterns spreads them over four 32-bit lanes.
//
// Where each character ends follows from the continuation bytes alone;
// that each is a form of its length is then a test of its lead byte in its
// lane: kWindowLeadMasks, beside each pattern, holds the bits of the lead
// byte that tell its form's length, for a mark one bit shorter (the mask
// ANDed with itself shifted left by one) to be compared with.
#pragma once

#include <array>
#include <cstdint>

#include "kernels/kernel.h"

namespace cjk {

inline constexpr int kWindowBytes = 12;
inline constexpr int kWindowChars = 4;

// Four bytes, so that an index into the table is one scaled address.
struct WindowStep {
    std::uint16_t pattern_offset; // of the pattern's first byte in kWindowPatterns
    std::uint8_t bytes;           // taken by the characters below
    std::uint8_t chars;           // 0 to 4
};

// A shuffle control (pshufb: 0x80 makes a zero byte) that puts character k
// into lane k as its last byte, its middle byte, its lead byte, zero (bytes
// a shorter form lacks are zero too; a lane without a character is all
// zero).  Pattern p describes the lengths of the four characters, two bits
// each from the lowest: 0 (none) to 3.
using ShuffleControl = std::array<std::uint8_t, 16>;

inline constexpr std::uint8_t kZeroByte = 0x80;

constexpr std::array<ShuffleControl, 256> make_window_patterns() {
    std::array<ShuffleControl, 256> patterns{};
    for (unsigned p = 0; p < 256; ++p) {
        unsigned start = 0;
        for (unsigned k = 0; k < kWindowChars; ++k) {
            const unsigned length = p >> (2 * k) & 3;
            const unsigned last = start + length - 1;
            patterns[p][4 * k + 0] = length >= 1 ? static_cast<std::uint8_t>(last) : kZeroByte;
            patterns[p][4 * k + 1] = length >= 2 ? static_cast<std::uint8_t>(last - 1) : kZeroByte;
            patterns[p][4 * k + 2] = length >= 3 ? static_cast<std::uint8_t>(last - 2) : kZeroByte;
            patterns[p][4 * k + 3] = kZeroByte;
            start += length;
        }
    }
    return patterns;
}

constexpr std::array<WindowStep, 1 << kWindowBytes> make_window_steps() {
    std::array<WindowStep, 1 << kWindowBytes> steps{};
    for (unsigned ends = 0; ends < steps.size(); ++ends) {
        unsigned start = 0;
        unsigned pattern = 0;
        unsigned chars = 0;
        while (chars < kWindowChars) {
            unsigned last = start;
            while (last < kWindowBytes && (ends >> last & 1) == 0)
                ++last;
            const unsigned length = last - start + 1;
            if (last >= kWindowBytes || length > 3)
                break; // no end in the window, or no short form: not taken
            pattern |= length << (2 * chars);
            ++chars;
            start = last + 1;
        }
        steps[ends] = {static_cast<std::uint16_t>(pattern * sizeof(ShuffleControl)),
                       static_cast<std::uint8_t>(start), static_cast<std::uint8_t>(chars)};
    }
    return steps;
}

// Per pattern and lane, the lead-byte bits of the lane's form: 0x80 (a
// 7-bit byte has bit 7 clear), 0xE000 (110 starts a two-byte form), 0xF00000
// (1110 a three-byte one); a lane without a character gets 0xFF000000,
// which no lane matches (its top byte is always zero).  The mark to compare
// with is the mask ANDed with itself shifted left by one.  Continuation
// bytes need no test: where the lanes' characters end follows from them.
using LeadMasks = std::array<std::uint32_t, kWindowChars>;

constexpr std::array<LeadMasks, 256> make_window_lead_masks() {
    std::array<LeadMasks, 256> masks{};
    constexpr std::uint32_t kByLength[4] = {0xFF000000, 0x80, 0xE000, 0xF00000};
    for (unsigned p = 0; p < 256; ++p)
        for (unsigned k = 0; k < kWindowChars; ++k)
            masks[p][k] = kByLength[p >> (2 * k) & 3];
    return masks;
}

inline constexpr std::array<ShuffleControl, 256> kWindowPatterns = make_window_patterns();
// At the same offsets as kWindowPatterns.
inline constexpr std::array<LeadMasks, 256> kWindowLeadMasks = make_window_lead_masks();
static_assert(sizeof(LeadMasks) == sizeof(ShuffleControl));
inline constexpr std::array<WindowStep, 1 << kWindowBytes> kWindowSteps = make_window_steps();

} // namespace cjk
