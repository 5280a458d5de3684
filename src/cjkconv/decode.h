// A legacy encoding into UTF-8 through the conversion core.
#pragma once

#include <cstdint>
#include <span>

#include "convert.h"
#include "encodings.h"
#include "held_input.h"
#include "replacement.h"
#include "stream.h"

namespace cjkconv {

struct LegacyEncoding {
    std::uint32_t conversion;  // the library's number: which tables
    bool hz_escapes;
};

// How the decoder reads `encoding`.
inline LegacyEncoding legacy_encoding(const EncodingName& encoding) {
    return {encoding.conversion, encoding.tildes == TildeReading::hz_escape};
}

// A byte sequence that is no character (a stray byte, a pair without a
// code, a character cut off by the end of the text) is replaced or stops
// the text, as `replacement` says.  The core stops in front of each such
// sequence and says how long it is (a lead byte never takes a byte that
// cannot be its trail, such as a line end: the lead alone is the bad
// sequence and that byte is read again).  `collect` gathers the output
// between replacements before it goes on.
class DecodeStage final : public Sink {
public:
    DecodeStage(LegacyEncoding encoding, Replacement& replacement, std::span<char> input,
                std::span<char> output, std::span<char> collect, Sink& next);

    StreamStatus put(std::span<const char> bytes) override;
    StreamStatus finish() override;

private:
    StreamStatus convert(bool at_end);
    StreamStatus bad_sequence(std::span<const char> bytes, std::uint64_t offset,
                              StreamStatus::Kind kind = StreamStatus::Kind::invalid_input);
    // A status of the next stage at an offset of its text, moved to the
    // offset in this stage's text of the character that gave it: the held
    // input is decoded again from `before` just up to that character.
    StreamStatus map_offset(StreamStatus status, cjk::DecodeState before,
                            std::uint64_t forwarded_before);

    cjk::Decoder decoder_;
    cjk::Kernel kernel_; // the fastest on the encoding's texts
    Replacement& replacement_;
    HeldInput input_;
    std::span<char> output_;
    Collector collector_;
    cjk::DecodeState state_{};     // the core's state for this text
    std::uint64_t forwarded_ = 0;  // bytes of this text passed on
};

} // namespace cjkconv
