// The chain of stages that one text goes through in cjkconv, with the
// fixed buffers that they work in.
#pragma once

#include <array>
#include <optional>

#include "decode.h"
#include "encode.h"
#include "encodings.h"
#include "replacement.h"
#include "stream.h"
#include "utf8_check.h"

namespace cjkconv {

inline constexpr std::size_t kBufferSize = 64 * 1024;

class Pipeline {
public:
    // UTF-8 input is checked first; legacy input is decoded; legacy output
    // (HZ included) is encoded last.  So UTF-8 to UTF-8 is checked and
    // copied, and between two legacy encodings the text goes through UTF-8.
    Pipeline(const EncodingName& from, const EncodingName& to, Replacement& replacement,
             Sink& output);
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // Where the input goes.
    Sink& input() { return *input_; }
    // The text stopped at bad input: ends what was written as it must end
    // (an open HZ section is closed).
    StreamStatus stopped();

private:
    using Buffer = std::array<char, kBufferSize>;
    Buffer first_in_, first_out_, first_collect_, encode_in_, encode_out_;
    std::optional<EncodeStage> encode_;
    std::optional<DecodeStage> decode_;
    std::optional<Utf8CheckStage> check_;
    Sink* input_;
};

} // namespace cjkconv
