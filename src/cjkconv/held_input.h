// The input that a library stage holds: what the library has not consumed
// yet, in a caller's buffer, with its offset in the text.
#pragma once

#include <cstdint>
#include <span>

namespace cjkconv {

class HeldInput {
public:
    explicit HeldInput(std::span<char> buffer) : buffer_(buffer) {}

    // Appends as much of `bytes` as fits; returns how many.
    std::size_t take(std::span<const char> bytes);
    std::span<const char> bytes() const { return buffer_.subspan(begin_, end_ - begin_); }
    bool empty() const { return begin_ == end_; }
    void drop(std::size_t count) {
        begin_ += count;
        offset_ += count;
    }
    // Offset in the text of the first held byte.
    std::uint64_t offset() const { return offset_; }
    // A new text begins.
    void reset() { begin_ = end_ = 0, offset_ = 0; }

private:
    std::span<char> buffer_;
    std::size_t begin_ = 0, end_ = 0;
    std::uint64_t offset_ = 0;
};

} // namespace cjkconv
