// How far a text is well-formed UTF-8, found many bytes at a time.  The
// vector validators classify each byte by the two before it and itself
// (three table lookups by nibble, the published method of Keiser and
// Lemire), a block of 32 or 64 bytes in a few instructions, and only say
// where the first bad block begins: the exact sequence and its offset are
// left to classify_utf8 (utf8_sequence.h), the reference, which reads from
// there on.
#pragma once

#include <cstddef>
#include <span>

namespace cjk {

// The length of a front part of `bytes` made of whole well-formed
// characters.  A vector validator's part is all of them, or ends at a
// character's start fewer than kUtf8PrefixLag bytes before the first
// sequence that is not well-formed (or that the end cuts off); the
// baseline's is the run of ASCII at the front.
using Utf8PrefixFunction = std::size_t (*)(const unsigned char* bytes, std::size_t size);

inline constexpr std::size_t kUtf8PrefixLag = 64 + 3;

struct Utf8Validator {
    const char* name;  // as CJKCODESHIMS_KERNEL names it
    bool (*available)();
    Utf8PrefixFunction prefix;
};

// Every validator of this build, the plainest first: "baseline" (runs of
// ASCII, a word at a time, and nothing more), "avx2", "avx512".
std::span<const Utf8Validator> utf8_validators();

// The one chosen when the program starts: the fastest that the processor
// runs, unless CJKCODESHIMS_KERNEL names another that it runs too (with
// "scalar" for baseline, as for the library).
Utf8PrefixFunction chosen_utf8_prefix();

} // namespace cjk
