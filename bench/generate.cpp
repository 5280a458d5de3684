/*
 * Makes up the benchmark texts from a seed. For each codec a pool is built, and a Writer appends
 * whole paragraphs to a Draft until it is large enough. The Draft keeps characters rather than
 * bytes, so the legacy, HZ and UTF-8 forms all come from one sequence and match each other. Its
 * running byte counts also steer the writing, since the share of ASCII decides when a Latin token
 * or a CJK phrase is put in.
 */
#include "generate.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "char_pool.h"
#include "random.h"

namespace bench {
namespace {

constexpr std::string_view kEnglishWords[] = {
    "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with", "be",
    "by", "on", "not", "he", "this", "are", "or", "his", "from", "at", "which", "but", "have",
    "an", "had", "they", "you", "were", "their", "one", "all", "we", "can", "her", "has",
    "there", "been", "if", "more", "when", "will", "would", "who", "so", "no", "file", "open",
    "select", "click", "menu", "window", "text", "page", "document", "format", "insert", "table",
    "cell", "chart", "dialog", "option", "field", "value", "right", "left", "button", "command",
    "character", "language", "settings", "everyone", "freedom", "rights", "shall", "country",
    "person", "dignity", "equal", "protection", "law", "education", "work", "family", "society",
    "nations", "human", "peace", "justice", "choose", "style", "display", "print", "save"};

constexpr std::string_view kLatinTokens[] = {"Linux", "HTML", "PDF", "USB", "Windows",
                                             "OK",    "URL",  "SQL", "CPU", "LibreOffice"};

// Draws pool characters with Zipf weights 1/rank.
class ZipfSampler {
public:
    // Stores running sums of the weights: for three characters 1, 1.5 and 1.83. `count` must be at
    // least 1, because draw reads the last sum.
    explicit ZipfSampler(std::size_t count) : cumulative_(count) {
        double total = 0;
        for (std::size_t rank = 0; rank < count; ++rank)
            cumulative_[rank] = total += 1.0 / static_cast<double>(rank + 1);
    }

    std::size_t draw(Rng& rng) const {
        const double point = rng.unit() * cumulative_.back();
        // Finds the first sum above the point. With the sums 1, 1.5 and 1.83 a point of 1.2 gives
        // index 1, and the widest interval, 0 to 1, belongs to index 0.
        auto it = std::upper_bound(cumulative_.begin(), cumulative_.end(), point);
        // Keeps the index in range should rounding bring the point up to the total.
        return std::min(static_cast<std::size_t>(it - cumulative_.begin()),
                        cumulative_.size() - 1);
    }

private:
    std::vector<double> cumulative_;
};

// A text under construction, as characters, with its size in legacy bytes.
class Draft {
public:
    // Code 0 marks a character as ASCII for the output methods, so `text` must hold nothing but
    // ASCII.
    void ascii(std::string_view text) {
        for (char c : text)
            glyphs_.push_back({static_cast<std::uint32_t>(c), 0});
        bytes_ += text.size();
        ascii_bytes_ += text.size();
    }

    void wide(const Glyph& glyph) {
        glyphs_.push_back(glyph);
        bytes_ += 2;
    }

    // Counts the double-byte form. The HZ form is at least as long, since its escapes only add
    // bytes.
    std::size_t bytes() const { return bytes_; }
    // An empty draft counts as all ASCII. An English text therefore opens with a CJK phrase, and a
    // Chinese one does not open with a Latin token.
    double ascii_share() const {
        return bytes_ == 0 ? 1.0 : static_cast<double>(ascii_bytes_) / static_cast<double>(bytes_);
    }

    std::string double_byte() const {
        std::string out;
        for (const Glyph& glyph : glyphs_) {
            if (glyph.code == 0) {
                out += static_cast<char>(glyph.code_point);
            } else {
                out += static_cast<char>(glyph.code >> 8);
                out += static_cast<char>(glyph.code & 0xFF);
            }
        }
        return out;
    }

    // HZ as Python's codec writes it: each run of GB characters between
    // "~{" and "~}", its bytes without the high bit, '~' doubled outside.
    std::string hz() const {
        std::string out;
        bool in_gb = false;
        for (const Glyph& glyph : glyphs_) {
            if (glyph.code != 0) {
                if (!in_gb)
                    out += "~{";
                in_gb = true;
                // Clearing the high bits turns code B0A1 into 30 21, so that character alone is
                // written as "~{0!~}".
                out += static_cast<char>(glyph.code >> 8 & 0x7F);
                out += static_cast<char>(glyph.code & 0x7F);
                continue;
            }
            // The run is closed before the ASCII character goes out, so a line end falls outside
            // the GB mode.
            if (in_gb)
                out += "~}";
            in_gb = false;
            out += static_cast<char>(glyph.code_point);
            if (glyph.code_point == '~')
                out += '~';
        }
        // Closes a run that lasts to the end of the draft.
        if (in_gb)
            out += "~}";
        return out;
    }

    std::string utf8() const {
        std::string out;
        for (const Glyph& glyph : glyphs_)
            append_utf8(out, glyph.code_point);
        return out;
    }

private:
    std::vector<Glyph> glyphs_;
    std::size_t bytes_ = 0;
    std::size_t ascii_bytes_ = 0;
};

class Writer {
public:
    // Keeps a reference to the pool, which must outlive the Writer.
    Writer(const CharPool& pool, std::uint64_t seed)
        : pool_(pool), sampler_(pool.common.size()), rng_(seed) {}

    Draft& draft() { return draft_; }

    // Chinese: clauses of hanzi between full-width marks, a Latin word or a
    // number now and then (keeping ASCII near 8% of the bytes, as in the
    // real texts), a line end after each paragraph.
    void chinese_paragraph() {
        for (std::size_t sentence = rng_.between(1, 4); sentence > 0; --sentence) {
            const bool quoted = rng_.chance(0.1);
            if (quoted)
                mark(open_quote);
            for (std::size_t clause = rng_.between(1, 3); clause > 0; --clause) {
                // Tested before each clause, so the share swings around 8%: the 4 bytes of " OK "
                // are enough until the draft passes 50 bytes.
                if (draft_.ascii_share() < 0.08)
                    latin_token();
                characters(rng_.between(3, 12));
                // `clause` counts down, so the last clause gets no comma and is followed by the
                // closing quote or the end mark.
                if (clause > 1)
                    mark(rng_.chance(0.2) ? enumeration_comma : comma);
            }
            if (quoted)
                mark(close_quote);
            const std::size_t end = rng_.below(10);
            // Values 0 to 7 give a full stop, 8 a question mark and 9 an exclamation mark.
            mark(end < 8 ? full_stop : end == 8 ? question_mark : exclamation_mark);
        }
        draft_.ascii("\n");
    }

    // Korean: words of hangul between spaces, ASCII punctuation.
    void korean_paragraph() {
        for (std::size_t sentence = rng_.between(1, 3); sentence > 0; --sentence) {
            for (std::size_t word = rng_.between(3, 10); word > 0; --word) {
                if (rng_.chance(0.03))
                    latin_token();
                characters(rng_.between(1, 4));
                // No space follows the last word, so the end mark sits directly on it.
                if (word > 1)
                    draft_.ascii(rng_.chance(0.08) ? ", " : " ");
            }
            draft_.ascii(rng_.chance(0.85) ? "." : "?");
            if (sentence > 1)
                draft_.ascii(" ");
        }
        draft_.ascii("\n");
    }

    // English prose with a CJK phrase wherever CJK has fallen below 10%
    // of the bytes.
    void english_paragraph(bool korean) {
        for (std::size_t sentence = rng_.between(2, 5); sentence > 0; --sentence) {
            const std::size_t words = rng_.between(6, 16);
            for (std::size_t word = words; word > 0; --word) {
                // Tested before each word. A phrase of four characters adds 8 wide bytes, which
                // hold the share at or below 0.90 until the draft has more than 72 ASCII bytes.
                if (draft_.ascii_share() > 0.90) {
                    characters(korean ? rng_.between(2, 4) : rng_.between(2, 6));
                    draft_.ascii(" ");
                }
                std::string text(kEnglishWords[rng_.below(std::size(kEnglishWords))]);
                // The first word of a sentence gets a capital. The arithmetic needs an entry that
                // starts with a lower-case letter, as those of kEnglishWords do.
                if (word == words)
                    text[0] = static_cast<char>(text[0] - 'a' + 'A');
                draft_.ascii(text);
                if (word > 1)
                    draft_.ascii(rng_.chance(0.07) ? ", " : " ");
            }
            draft_.ascii(sentence > 1 ? ". " : ".");
        }
        draft_.ascii("\n");
    }

private:
    void characters(std::size_t count) {
        for (; count > 0; --count)
            draft_.wide(pool_.common[sampler_.draw(rng_)]);
    }

    // Works by position, so the pool must hold its marks in enum order.
    void mark(Punctuation which) { draft_.wide(pool_.punctuation[which]); }

    void latin_token() {
        // Both callers write wide characters next, and the spaces set the token apart from them.
        draft_.ascii(" ");
        if (rng_.chance(0.5))
            draft_.ascii(kLatinTokens[rng_.below(std::size(kLatinTokens))]);
        else
            draft_.ascii(std::to_string(rng_.between(1, 2024)));
        draft_.ascii(" ");
    }

    const CharPool& pool_;
    ZipfSampler sampler_;
    Rng rng_;
    Draft draft_;
};

enum class Kind { cjk, mostly_ascii };

Draft write(const CharPool& pool, Codec codec, Kind kind, std::size_t size,
            std::uint64_t seed) {
    Writer writer(pool, seed);
    const bool korean = codec == Codec::uhc;
    // The size is tested between paragraphs, so a text ends with a complete one and usually runs
    // somewhat past `size`. A size of 0 gives an empty text.
    while (writer.draft().bytes() < size) {
        if (kind == Kind::mostly_ascii)
            writer.english_paragraph(korean);
        else if (korean)
            writer.korean_paragraph();
        else
            writer.chinese_paragraph();
    }
    // draft() returns a reference, so without the move the whole text would be copied.
    return std::move(writer.draft());
}

} // namespace

std::vector<Text> generate_texts(std::size_t size, std::uint64_t seed) {
    std::vector<Text> texts;
    for (Codec codec : {Codec::gb2312, Codec::big5, Codec::uhc}) {
        // The pool is shuffled with `seed` and the text drawn with `seed` + 1, which keeps the two
        // random sequences apart.
        const CharPool pool = build_char_pool(codec, seed);
        const std::string codec_name(codec_info(codec).name);
        for (Kind kind : {Kind::cjk, Kind::mostly_ascii}) {
            const Draft draft = write(pool, codec, kind, size, seed + 1);
            const std::string prefix = kind == Kind::mostly_ascii ? "gen-mixed-"
                                       : codec == Codec::uhc       ? "gen-ko-"
                                                                   : "gen-zh-";
            texts.push_back({prefix + codec_name, codec, draft.double_byte(), draft.utf8()});
            // HZ is a second form of the GB 2312 draft, so both have the same UTF-8 text. Three
            // codecs in two kinds plus two HZ forms make eight texts.
            if (codec == Codec::gb2312)
                texts.push_back({prefix + "hz", Codec::hz, draft.hz(), draft.utf8()});
        }
    }
    return texts;
}

} // namespace bench
