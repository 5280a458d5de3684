// The chain of stages that one conversion of cjkconv runs through, with
// the fixed buffers that they work in.
#pragma once

#include <array>
#include <optional>

#include "encodings.h"
#include "stream.h"

namespace cjkconv {

inline constexpr std::size_t kBufferSize = 64 * 1024;

class Pipeline {
public:
    // Into UTF-8 one stage decodes, out of it one stage encodes; between two
    // legacy encodings the text goes through UTF-8 in both stages; UTF-8 to
    // UTF-8 is copied unchanged.
    Pipeline(const EncodingName& from, const EncodingName& to, char substitute,
             bool substitute_invalid, Sink& output);
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // Where the input goes.
    Sink& input() { return *input_; }

private:
    using Buffer = std::array<char, kBufferSize>;
    Buffer decode_in_, decode_out_, encode_in_, encode_out_;
    std::optional<EncodeStage> encode_;
    std::optional<DecodeStage> decode_;
    Sink* input_;
};

} // namespace cjkconv
