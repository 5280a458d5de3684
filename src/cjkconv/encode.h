// UTF-8 into a legacy encoding through wrapper_from_utf8.
#pragma once

#include <cstdint>
#include <span>

#include "held_input.h"
#include "replacement.h"
#include "stream.h"

namespace cjkconv {

// Its input is well-formed UTF-8 (a Utf8CheckStage or a DecodeStage comes
// before it).  A character with no code in the output encoding is replaced
// or stops the text, as `replacement` says; for legacy output the
// replacement is one ASCII byte.  With `ks_x_1001_only` a code of Unified
// Hangul Code outside KS X 1001 (a lead or trail byte below 0xA1) counts as
// no code: EUC-KR output.
class EncodeStage final : public Sink {
public:
    EncodeStage(std::uint32_t conversion, bool ks_x_1001_only, Replacement& replacement,
                std::span<char> input, std::span<char> output, Sink& next);

    StreamStatus put(std::span<const char> bytes) override;
    StreamStatus finish() override;

private:
    StreamStatus convert();
    // Finds the characters that the library could not encode in `encoded`,
    // the output of `source`, and passes the output on.
    StreamStatus pass_on(std::span<const char> source, std::span<char> encoded);

    std::uint32_t conversion_;
    bool ks_x_1001_only_;
    Replacement& replacement_;
    HeldInput input_;
    std::span<char> output_;
    Sink& next_;
};

} // namespace cjkconv
