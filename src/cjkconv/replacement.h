// What happens to input that cannot be converted as it stands: a byte
// sequence that is no character of the input encoding, or a character with
// no code in the output encoding.  Every stage asks this one policy.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace cjkconv {

class Replacement {
public:
    // Stops at the first bad sequence or character.
    Replacement() = default;
    // Writes `text` for each of them and goes on; `text` is ASCII or U+FFFD,
    // so it can never join the bytes around it into a character.
    explicit Replacement(std::string text) : substitutes_(true), text_(std::move(text)) {}

    bool substitutes() const { return substitutes_; }
    std::string_view text() const { return text_; }

    // One more replaced; the text to write in its place.
    std::span<const char> replace_one() {
        ++count_;
        return text_;
    }
    // `count` more replaced, one after another.
    std::span<const char> replace(std::size_t count) {
        count_ += count;
        return text_;
    }
    std::uint64_t count() const { return count_; }

private:
    bool substitutes_ = false;
    std::string text_;
    std::uint64_t count_ = 0;
};

} // namespace cjkconv
