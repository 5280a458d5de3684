// What each reading of a text says: the bytes decoded through the library as
// one of its tables, each character weighed by its class (detect_tables.h),
// and UTF-8's exact form checked and weighed.
//
// A character that the end of the bytes cuts short is left out: a prefix of
// a longer text ends anywhere, and so does a text cut off by `head -c`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "cjkconv/detect_foreign_tables.h"
#include "cjkconv/detect_tables.h"
#include "convert.h"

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
    // The last ASCII byte was a letter or digit.
    bool after_alnum() const { return after_alnum_; }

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

// Weighs the library's output character by character, and the spacing
// between double-byte characters.  A character with ASCII before it waits
// for the next byte: with ASCII after it as well it is a lone character,
// weighed as such (kLoneWeights), by whether the ASCII on each side is a
// letter or digit.  The ends of the text count as neither:
// a text may be cut from a longer one anywhere, inside a word.
class Scorer {
public:
    explicit Scorer(Table table);

    // UTF-8 as the library writes it, with kInvalidMark for what is no
    // character.
    void take_output(const unsigned char* p, const unsigned char* end);
    void take_ascii(unsigned char b) {
        evidence_.score += spacing_.ascii(b);
        settle(true, spacing_.after_alnum()); // whether `b` is a letter or digit
        after_ascii_ = spacing_.after_alnum() ? kAfterAlnum : kAfterOtherAscii;
    }
    // The ASCII bytes that follow weigh nothing but the last (Spacing).
    bool idle() const { return spacing_.idle(); }
    void take_invalid();
    // A character that the library does not decode, weighed by its caller.
    void take_weighed(int weight, bool letter);

    // As if the text ended here: a character waiting then weighs as its class.
    Evidence evidence() const {
        Evidence evidence = evidence_;
        evidence.score += weight_;
        return evidence;
    }

private:
    void take_wide(char32_t u);
    int class_weight(char32_t u, bool& letter);
    // The character waiting, if any, weighed as lone (with a letter or
    // digit after it or not) or not.
    void settle(bool lone, bool alnum_after = false) {
        if (waiting_ != kNotAfterAscii && lone)
            evidence_.score += lone_weight(alnum_after) - weight_;
        evidence_.score += weight_;
        waiting_ = kNotAfterAscii;
        weight_ = 0;
    }
    int lone_weight(bool alnum_after) const;

    Table table_;
    Spacing spacing_;
    Evidence evidence_;
    // The table's own letters (GB 2312's and Big5's hanzi, UHC's hangul),
    // most of any text in it, are told apart by bits alone: code points
    // from native_first_ on, native_count_ of them.
    char32_t native_first_;
    char32_t native_count_;
    const std::uint64_t* tier1_;
    const std::uint64_t* tier2_;
    const std::uint64_t* native_set_; // GB 2312's first level, Big5's frequent block, KS X 1001
    // The other characters classed last, each in the slot of its code
    // point modulo kRemembered (0, no wide character, for none).
    struct Remembered {
        char32_t u = 0;
        int weight = 0;
        bool letter = false;
    };
    static constexpr std::size_t kRemembered = 32;
    Remembered remembered_[kRemembered] = {};
    // What the last byte was: no ASCII, or ASCII that is or is not a letter
    // or digit (which a lone character's weight depends on).
    enum : unsigned char { kNotAfterAscii, kAfterOtherAscii, kAfterAlnum };
    unsigned char after_ascii_ = kNotAfterAscii;
    // A character waits after ASCII, as after_ascii_ was before it.
    unsigned char waiting_ = kNotAfterAscii;
    char32_t waiting_character_ = 0;
    int weight_ = 0; // of the character waiting, if not lone; else 0
};

// Each reading below reads the first bytes of a text, and may be handed a
// longer prefix of the same text later: it goes on from where it stopped,
// so its evidence is always that of the prefix it was last handed, read
// whole, and each byte is read once however often the text is judged.
//
// skip(at), before the first prefix, passes over bytes that are ASCII
// from the first to `at` and beyond: a run of ASCII at the start weighs
// only by its last byte, so a reading that starts at `at` ends as one
// that reads them all (text that opens with pages of English is not read
// page by page in every reading).

// The text read as `table`; with `hz_escapes` (GB 2312 only) as HZ, else
// with '~' an ordinary character.
class TableReading {
public:
    TableReading(Table table, bool hz_escapes) : table_(table), hz_escapes_(hz_escapes), scorer_(table) {}
    void skip(std::size_t at) { read_ = at; }
    void advance(std::span<const unsigned char> prefix);
    Evidence evidence() const { return scorer_.evidence(); }

private:
    Table table_;
    bool hz_escapes_;
    Scorer scorer_;
    cjk::DecodeState state_;
    std::size_t read_ = 0; // bytes read; a character the end cut is read again
};

// The text read as GBK, or GB 18030 where it has four-byte forms: GB 2312
// through the library, and the pairs and forms that GB 2312 lacks weighed
// as such.  Like a foreign reading, it stops once it has fallen hopelessly
// behind random bytes (told after each piece it decodes, and at the end of
// each prefix).
class GbkReading {
public:
    GbkReading() : scorer_(kGbTable) {}
    void skip(std::size_t at) { read_ = at; }
    void advance(std::span<const unsigned char> prefix);
    Evidence evidence() const;
    std::size_t four_byte_forms() const { return four_byte_forms_; }

private:
    void flush();

    Scorer scorer_;
    cjk::DecodeState state_;
    std::size_t read_ = 0;
    std::size_t extension_pairs_ = 0;
    std::size_t four_byte_forms_ = 0;
    bool stopped_ = false;
    // What goes through GB 2312 next; a character cut by the end of a
    // prefix waits here.
    static constexpr std::size_t kPiece = 512;
    unsigned char piece_[kPiece + 4];
    std::size_t filled_ = 0;
};

struct Utf8Form {
    bool valid = true;          // every sequence is well formed
    std::size_t multibyte = 0;  // sequences of two to four bytes
    long score = 0;             // their weights, as a reading's
};

// The text checked for UTF-8's exact form: shortest sequences, no
// surrogates, nothing above U+10FFFF.
class Utf8Reading {
public:
    void skip(std::size_t at) { read_ = at; }
    void advance(std::span<const unsigned char> prefix);
    const Utf8Form& form() const { return form_; }

private:
    Utf8Form form_;
    std::size_t read_ = 0;
};

// Hopeless readings stop: so many bytes that are no character, or a score
// this far below random bytes.  (A text in the encoding climbs from its
// first characters on; one that falls 100 nats behind random bytes is
// none.)
inline constexpr std::size_t kHopeless = 16;
inline constexpr long kHopelessScore = -100000;
inline bool hopeless(const Evidence& evidence) {
    return evidence.invalid >= kHopeless || evidence.score <= kHopelessScore;
}

// The whole of `bytes` read once each way, as above.
Evidence read_as_table(Table table, bool hz_escapes, std::span<const unsigned char> bytes);
Evidence read_as_gbk(std::span<const unsigned char> bytes, std::size_t& four_byte_forms);
Utf8Form check_utf8(std::span<const unsigned char> bytes);

// Whether `a` and `b`, two of the library's tables that each read every
// byte of `bytes` as a character (Evidence::clean, the end's cut character
// left out), read them as the same characters: then either converts the
// text alike.  Each byte from 0x80 up then leads a pair in both, so the
// pairs are decoded side by side, a batch at a time.
bool same_characters(Table a, Table b, std::span<const unsigned char> bytes);

// "~{" escapes that open a GB section, each not itself the second half of a
// "~~".
std::size_t count_hz_openings(std::span<const unsigned char> bytes);

// How many bytes `bytes` begins with that are ASCII (all when none is
// above 0x7F); many at a time, since mixed text is mostly ASCII.
std::size_t ascii_prefix_length(std::span<const unsigned char> bytes);

// How many bytes of `bytes` are from 0x80 up.
std::size_t count_high_bytes(std::span<const unsigned char> bytes);

} // namespace cjkconv::detect
