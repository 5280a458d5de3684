// The streaming part of cjkconv: stages that take a text piece by piece,
// convert or check it through fixed buffers and hand their output on.
//
// Each stage keeps between two pieces only what it must (a character not
// yet complete, the library's state word), so the output never depends on
// how the text was cut into pieces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace cjkconv {

// Why a stage stopped.  Offsets count bytes from the start of the text
// (the input file) that the stage is converting.
struct StreamStatus {
    enum class Kind {
        ok,
        invalid_input,     // `bytes` at `offset` are no character of the input encoding
        incomplete_input,  // the text ends inside a character: `bytes` are its start
        unconvertible,     // `code_point` at `offset` has no code in the output encoding
        write_failed,      // `error` is the errno of the failed write
        no_progress,       // the library took nothing of the `held` bytes at `offset`
    };
    Kind kind = Kind::ok;
    std::uint64_t offset = 0;
    std::array<unsigned char, 4> bytes{};
    std::uint8_t byte_count = 0;
    char32_t code_point = 0;
    int error = 0;
    std::size_t held = 0;

    bool ok() const { return kind == Kind::ok; }

    static StreamStatus bad_bytes(Kind kind, std::uint64_t offset,
                                  std::span<const unsigned char> bytes);
    static StreamStatus no_code(char32_t code_point, std::uint64_t offset);
    // The library converted nothing of the `held` bytes a stage holds at
    // `offset`, which it does only for a character cut short: a fault of
    // the library, reported rather than waited on forever.
    static StreamStatus stuck(std::uint64_t offset, std::size_t held);
};

// Where a stage sends its output: another stage or the output file.
class Sink {
public:
    virtual StreamStatus put(std::span<const char> bytes) = 0;
    // The text ends here: convert what is held back and pass the end on.
    virtual StreamStatus finish() = 0;

protected:
    ~Sink() = default;
};

// Collects small pieces of output into a caller's buffer and passes them on
// in large ones, so that a stage that writes one substitute at a time does
// not call the next stage once per substitute.  Large pieces go straight on.
class Collector {
public:
    Collector(std::span<char> buffer, Sink& next) : buffer_(buffer), next_(next) {}

    StreamStatus put(std::span<const char> bytes) {
        if (bytes.size() <= kSmall && bytes.size() <= buffer_.size() - used_) {
            // A substitute or a short run: the common case of bad input.
            for (char byte : bytes)
                buffer_[used_++] = byte;
            return {};
        }
        return put_large(bytes);
    }
    // `text` `times` times over: the substitutes for a run of stray bytes.
    StreamStatus put_repeated(std::span<const char> text, std::size_t times);
    StreamStatus flush();
    Sink& next() { return next_; }

private:
    static constexpr std::size_t kSmall = 4;
    StreamStatus put_large(std::span<const char> bytes);

    std::span<char> buffer_;
    Sink& next_;
    std::size_t used_ = 0;
};

} // namespace cjkconv
