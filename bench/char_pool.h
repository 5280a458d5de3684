// The characters the text generator draws from, one pool per encoding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec.h"

namespace bench {

// One character: its code point and its double-byte code, or code 0 for an
// ASCII character (code point below 0x80, written as itself).
struct Glyph {
    std::uint32_t code_point;
    std::uint16_t code;
};

struct CharPool {
    std::vector<Glyph> common;      // ranked by made-up frequency, most frequent first
    std::vector<Glyph> punctuation; // in the order of kPunctuation
};

// Full-width punctuation of Chinese and Korean text.
enum Punctuation { comma, enumeration_comma, full_stop, colon, semicolon, question_mark,
                   exclamation_mark, open_quote, close_quote, open_corner, close_corner,
                   kPunctuationCount };

// The pool of GB 2312, Big5 or UHC (HZ uses GB 2312's): the most used
// block of characters (the first level of hanzi, Big5's frequent hanzi, the
// 2350 hangul of KS X 1001) and the punctuation, keeping only characters
// that glibc iconv and ICU decode and encode alike, so that generated text
// never holds a character on which the peers legitimately differ.  `seed`
// shuffles the ranking.  Throws std::runtime_error when a peer cannot be
// opened or a punctuation mark is missing.
CharPool build_char_pool(Codec codec, std::uint64_t seed);

void append_utf8(std::string& out, std::uint32_t code_point);

} // namespace bench
