// The streaming part of cjkconv: stages that convert a text piece by piece
// through caller-owned buffers of fixed size and hand their output on.
//
// A stage keeps between two calls of the library exactly what the library's
// contract asks a caller to keep: the unconsumed rest of its input (moved to
// the front of its input buffer) and, into UTF-8, the state word.  So the
// output never depends on how the text was cut into pieces.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace cjkconv {

struct StreamStatus {
    enum class Kind { ok, invalid_utf8, write_failed };
    Kind kind = Kind::ok;
    unsigned char byte = 0;    // invalid_utf8: the byte at which conversion stopped
    std::uint64_t offset = 0;  // invalid_utf8: its offset in the text
    int error = 0;             // write_failed: the errno of the failed write

    bool ok() const { return kind == Kind::ok; }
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

// Room a stage keeps free at the end of its output buffer before each call:
// enough for any character of either direction, so that a call that writes
// nothing never does so for want of room.
inline constexpr std::size_t kMinOutputRoom = 8;
// The longest UTF-8 sequence the library reads; an input buffer must hold one.
inline constexpr std::size_t kMinInputBuffer = 6;

// What both conversion stages share: one library call at a time over the
// input buffer, with the held-back rest at its front, into the output
// buffer, and passing output and the end of a text on to the next sink.
class Stage : public Sink {
public:
    StreamStatus put(std::span<const char> bytes) final;
    StreamStatus finish() final;

protected:
    // wrapper_to_utf8 or wrapper_from_utf8.
    using LibraryCall = std::int32_t (*)(std::uint32_t, const char*, std::int32_t*, char*,
                                         std::int32_t*, std::int32_t*, char);

    // `input` holds at least kMinInputBuffer bytes, `output` more than
    // kMinOutputRoom; both stay owned by the caller.
    Stage(LibraryCall call, std::uint32_t conversion, char substitute, std::span<char> input,
          std::span<char> output, Sink& next);
    ~Stage() = default;

    // A call converted nothing although `room` fits any character.  Returns
    // nothing to go on converting, or the status to stop with (ok: wait for
    // more input).  At the end of the text nothing may stay held.
    virtual std::optional<StreamStatus> stalled(std::span<char> room, bool at_end) = 0;

    // One library call over `source` (the front of what is held); keeps its
    // output and drops what it consumed.  False when it converted nothing.
    bool convert_once(std::span<const char> source, std::span<char> room);

    std::span<const char> held() const { return input_.first(held_); }
    bool input_full() const { return held_ == input_.size(); }
    void drop(std::size_t consumed);
    void write_substitute(std::span<char> room);
    // Offset in the text of the first held byte.
    std::uint64_t text_offset() const { return text_offset_; }

private:
    StreamStatus convert(bool at_end);
    StreamStatus make_room(std::span<char>& room);
    StreamStatus flush();

    LibraryCall call_;
    std::uint32_t conversion_;
    char substitute_;
    std::span<char> input_, output_;
    Sink& next_;
    std::size_t held_ = 0;           // unconsumed bytes at the front of input_
    std::size_t written_ = 0;        // bytes waiting in output_
    std::int32_t state_ = 0;         // the library's state word for this text
    std::uint64_t text_offset_ = 0;
};

// Legacy text (a conversion number of wrapper_to_utf8) into UTF-8.
class DecodeStage final : public Stage {
public:
    DecodeStage(std::uint32_t conversion, char substitute, std::span<char> input,
                std::span<char> output, Sink& next);

private:
    std::optional<StreamStatus> stalled(std::span<char> room, bool at_end) override;
};

// UTF-8 into legacy text (a conversion number of wrapper_from_utf8).
class EncodeStage final : public Stage {
public:
    // With `substitute_invalid` a byte that cannot begin a UTF-8 sequence, or
    // a sequence cut off by the end of the text, becomes the substitute byte;
    // without it conversion stops there with Kind::invalid_utf8.
    EncodeStage(std::uint32_t conversion, char substitute, bool substitute_invalid,
                std::span<char> input, std::span<char> output, Sink& next);

private:
    std::optional<StreamStatus> stalled(std::span<char> room, bool at_end) override;

    bool substitute_invalid_;
};

// The byte that the decoding stage of a legacy-to-legacy conversion writes
// for what it cannot convert.  It can never begin a UTF-8 sequence, so the
// encoding stage stops at it and writes the user's substitute byte instead,
// whatever that byte is.
inline constexpr char kIntermediateSubstitute = static_cast<char>(0xFF);

} // namespace cjkconv
