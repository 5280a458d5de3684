// UTF-8 exactly as the Unicode standard defines it (its table of
// well-formed byte sequences): what each face that takes UTF-8 from
// outside checks it against, since the conversion core reads UTF-8 laxly.
#pragma once

#include <cstddef>
#include <span>

namespace cjk {

struct Utf8Sequence {
    enum class Kind {
        valid,       // `length` bytes form one character
        ill_formed,  // the first `length` bytes are a maximal ill-formed subpart
        truncated,   // all the bytes given begin a character that they do not finish
    };
    Kind kind;
    std::size_t length;
};

// The sequence at the front of `bytes`, which is not empty.
Utf8Sequence classify_utf8(std::span<const unsigned char> bytes);

// Whether no well-formed sequence begins with `b` (80-C1, F5-FF).
bool begins_no_utf8_sequence(unsigned char b);

} // namespace cjk
