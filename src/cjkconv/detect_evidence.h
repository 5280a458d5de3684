// What each reading of a text says: the bytes decoded through the library as
// one of its tables, each character weighed by its class (detect_tables.h),
// and UTF-8's exact form checked.
#pragma once

#include <cstddef>
#include <span>

#include "cjkconv/detect_tables.h"

namespace cjkconv::detect {

// How one reading of the bytes scored.
struct Evidence {
    long score = 0;              // thousandths of a nat, against random bytes
    std::size_t characters = 0;  // double-byte characters decoded
    std::size_t letters = 0;     // of them hanzi or hangul, which symbols are not
    std::size_t invalid = 0;     // pairs and bytes that are no character
};

// The class of code point `u` decoded from `table`; the generator's
// classification, which the tests hold to its counts (kClassSizes).
CharClass classify(Table table, char32_t u);

// `bytes` read as `table`; with `hz_escapes` (GB 2312 only) as HZ, else
// with '~' an ordinary character.  When `at_end` is false more bytes
// follow, so a character cut by the end is left out; at the end it counts
// as invalid.
Evidence read_as_table(Table table, bool hz_escapes, std::span<const unsigned char> bytes,
                       bool at_end);

// "~{" escapes that open a GB section, each not itself the second half of a
// "~~".
std::size_t count_hz_openings(std::span<const unsigned char> bytes);

// How many bytes `bytes` begins with that are ASCII (all when none is
// above 0x7F); eight at a time, since mixed text is mostly ASCII.
std::size_t ascii_prefix_length(std::span<const unsigned char> bytes);

struct Utf8Form {
    bool valid = true;           // every sequence is well formed
    std::size_t multibyte = 0;   // sequences of two to four bytes
    // Sequences that double-byte text can hardly form by chance: three or
    // four bytes long, or a character of U+0080-U+00FF (two bytes from the
    // narrow C2-C3 lead range, the accented letters of Western text).
    std::size_t telling = 0;
};

// Checks the exact form: shortest sequences, no surrogates, nothing above
// U+10FFFF.  A sequence cut by the end is fine unless `at_end`.
Utf8Form check_utf8(std::span<const unsigned char> bytes, bool at_end);

} // namespace cjkconv::detect
