// A legacy encoding into UTF-8 through wrapper_to_utf8.
#pragma once

#include <cstdint>
#include <span>

#include "encodings.h"
#include "held_input.h"
#include "replacement.h"
#include "stream.h"

namespace cjkconv {

struct LegacyEncoding {
    std::uint32_t conversion;  // the library's number
    TildeReading tildes;
    unsigned char lowest_trail;  // below it a byte is no trail: the lead alone is bad
};

// How the decoder reads `encoding`.
inline LegacyEncoding legacy_encoding(const EncodingName& encoding) {
    return {encoding.conversion, encoding.tildes, encoding.lowest_trail};
}

// A byte sequence that is no character (a stray byte, a pair without a
// code, a character cut off by the end of the text) is replaced or stops
// the text, as `replacement` says.  A lead byte never takes a byte that
// cannot be its trail (a line end, a digit): the lead alone is the bad
// sequence and that byte is read again.  `collect` gathers the output of a
// call with replacements before it goes on.
class DecodeStage final : public Sink {
public:
    DecodeStage(LegacyEncoding encoding, Replacement& replacement, std::span<char> input,
                std::span<char> output, std::span<char> collect, Sink& next);

    StreamStatus put(std::span<const char> bytes) override;
    StreamStatus finish() override;

private:
    StreamStatus convert(bool at_end);
    // Replaces or stops at the stray bytes that the held input begins with.
    StreamStatus stray_bytes();
    // Writes the run of ASCII that the held input begins with at a '~'.
    StreamStatus tildes();
    // The library converted nothing of the held input.
    StreamStatus stalled(bool at_end, bool& go_on);
    // One library call over the front of `source`; false when it wrote nothing.
    bool call(std::span<const char> source, std::size_t& consumed, std::size_t& written);
    // Passes on the output of the call over `source` that began in
    // `state_before`, replacing or stopping at each bad sequence.
    StreamStatus pass_on(std::span<const char> source, std::span<const char> decoded,
                         std::int32_t state_before);
    StreamStatus bad_sequence(std::span<const char> bytes, std::uint64_t offset,
                              StreamStatus::Kind kind = StreamStatus::Kind::invalid_input);
    // A status of the next stage at an offset of its text, moved to the
    // offset in this stage's text of the input that gave that character.
    StreamStatus map_offset(StreamStatus status, std::span<const char> source,
                            std::span<const char> decoded, std::int32_t state_before,
                            std::uint64_t forwarded_before);

    LegacyEncoding encoding_;
    Replacement& replacement_;
    HeldInput input_;
    std::span<char> output_;
    Collector collector_;
    std::int32_t state_ = 0;        // the library's state word for this text
    std::uint64_t forwarded_ = 0;   // bytes of this text passed on
};

} // namespace cjkconv
