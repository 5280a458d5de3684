// What each reading of a text says: the bytes decoded through the library as
// one of its tables, each character weighed by its class (detect_tables.h),
// and UTF-8's exact form checked and weighed.
//
// A character that the end of the bytes cuts short is left out: a prefix of
// a longer text ends anywhere, and so does a text cut off by `head -c`.
#pragma once

#include <cstddef>
#include <span>

#include "cjkconv/detect_foreign_tables.h"
#include "cjkconv/detect_tables.h"

namespace cjkconv::detect {

// How one reading of the bytes scored.
struct Evidence {
    long score = 0;              // thousandths of a nat, against random bytes
    std::size_t characters = 0;  // double-byte characters decoded
    std::size_t letters = 0;     // of them hanzi or hangul, which symbols are not
    std::size_t invalid = 0;     // pairs and bytes that are no character

    // Every byte a character, some of them not ASCII.
    bool clean() const { return invalid == 0 && characters > 0; }
};

// Weighs what lies around the wide characters of a reading: the next one
// follows directly, after spaces only, or after anything else (which weighs
// nothing); and each side of a hanzi or hangul that touches an ASCII letter
// or digit, as CJK text seldom has it and Latin text always (quotation
// marks hug English words as often as Chinese ones).
class Spacing {
public:
    Spacing(int adjacent, int spaced, int glued)
        : adjacent_(adjacent), spaced_(spaced), glued_(glued) {}

    // The weight of a wide character here.
    int wide(bool letter) {
        const Gap gap = gap_;
        gap_ = Gap::adjacent;
        int weight = gap == Gap::adjacent ? adjacent_ : gap == Gap::spaces ? spaced_ : 0;
        if (after_alnum_ && letter)
            weight += glued_;
        after_alnum_ = false;
        last_letter_ = letter;
        return weight;
    }
    // The weight of an ASCII byte here.
    int ascii(unsigned char b) {
        const bool alnum = (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
        const int weight = alnum && gap_ == Gap::adjacent && last_letter_ ? glued_ : 0;
        if (gap_ != Gap::none && (b == ' ' || b == '\t'))
            gap_ = Gap::spaces;
        else
            gap_ = Gap::none;
        after_alnum_ = alnum;
        return weight;
    }
    void other() {
        gap_ = Gap::none;
        after_alnum_ = false;
    }
    // Nothing to track: ASCII weighs nothing until the next wide character
    // but the last byte of it.
    bool idle() const { return gap_ == Gap::none; }

private:
    enum class Gap { none, adjacent, spaces };
    int adjacent_, spaced_, glued_;
    Gap gap_ = Gap::none;
    bool after_alnum_ = false;
    bool last_letter_ = false;
};

// The class of code point `u` decoded from `table`; the generator's
// classification, which the tests hold to its counts (kClassSizes).
CharClass classify(Table table, char32_t u);

// The class of a character of UTF-8 or UTF-16 text.
UnicodeClass unicode_class(char32_t u);

// `bytes` read as `table`; with `hz_escapes` (GB 2312 only) as HZ, else
// with '~' an ordinary character.
Evidence read_as_table(Table table, bool hz_escapes, std::span<const unsigned char> bytes);

// `bytes` read as GBK, or GB 18030 where it has four-byte forms: GB 2312
// through the library, and the pairs and forms that GB 2312 lacks weighed
// as such.  `four_byte_forms` counts the latter.
Evidence read_as_gbk(std::span<const unsigned char> bytes, std::size_t& four_byte_forms);

// "~{" escapes that open a GB section, each not itself the second half of a
// "~~".
std::size_t count_hz_openings(std::span<const unsigned char> bytes);

// How many bytes `bytes` begins with that are ASCII (all when none is
// above 0x7F); eight at a time, since mixed text is mostly ASCII.
std::size_t ascii_prefix_length(std::span<const unsigned char> bytes);

struct Utf8Form {
    bool valid = true;           // every sequence is well formed
    std::size_t multibyte = 0;   // sequences of two to four bytes
    long score = 0;              // their weights, as a reading's
};

// Checks the exact form: shortest sequences, no surrogates, nothing above
// U+10FFFF.
Utf8Form check_utf8(std::span<const unsigned char> bytes);

} // namespace cjkconv::detect
