// Where the pairs of a block of plain text begin, from the mask of its lead
// candidates (bytes 0x81-0xFE; bit i = byte i), for the block kernels.
//
// The block starts at a character boundary, and so does every run of
// candidates: the byte before a run is a 7-bit byte, a stray 0x80/0xFF or
// the second byte of a pair, each of which ends a character.  Inside a run
// the pairs begin at even offsets from its start, and the last lead of a
// run of odd length takes the byte after the run, whatever it is, as its
// second byte (as a run of backslashes escapes the byte after it).
#pragma once

#include <cstdint>

namespace cjk {

inline constexpr std::uint64_t kEvenBits = 0x5555555555555555u;

// The leads of a block (bit i: a pair begins at byte i).  Their second
// bytes are the leads shifted up by one; the second byte of a lead in the
// block's last byte lies beyond it.
constexpr std::uint64_t leads_of(std::uint64_t candidates) {
    const std::uint64_t c = candidates;
    const std::uint64_t starts = c & ~(c << 1);
    // Adding a run's start bit clears the whole run (and sets the bit after
    // it): what the addition clears is the runs that start at even offsets.
    const std::uint64_t even_runs = c & ~(c + (starts & kEvenBits));
    const std::uint64_t odd_runs = c & ~even_runs;
    return (even_runs & kEvenBits) | (odd_runs & ~kEvenBits);
}

} // namespace cjk
