// UTF-8 into a legacy encoding through the conversion core.
#pragma once

#include <cstdint>
#include <span>

#include "convert.h"
#include "encodings.h"
#include "held_input.h"
#include "replacement.h"
#include "stream.h"

namespace cjkconv {

// Its input is well-formed UTF-8 (a Utf8CheckStage or a DecodeStage comes
// before it).  A character with no code in the output encoding is replaced
// or stops the text, as `replacement` says; for legacy output the
// replacement is one ASCII byte.  `writing` says how the legacy text is
// written: plain, as HZ (GB 2312 only), or with only the codes of
// KS X 1001 (EUC-KR: a UHC extension code counts as no code).
class EncodeStage final : public Sink {
public:
    EncodeStage(std::uint32_t conversion, Writing writing, Replacement& replacement,
                std::span<char> input, std::span<char> output, Sink& next);

    StreamStatus put(std::span<const char> bytes) override;
    StreamStatus finish() override;
    // The text stops here without its end (bad input): ends what was
    // written as a text must end (an open HZ section is closed).
    StreamStatus end_text();

private:
    StreamStatus convert();
    // Writes the replacement for the character in front of the held input.
    StreamStatus replace();
    StreamStatus flush();
    std::span<uchar> room() { return bytes_of(output_.subspan(used_)); }

    static std::span<uchar> bytes_of(std::span<char> bytes) {
        return {reinterpret_cast<uchar*>(bytes.data()), bytes.size()};
    }

    cjk::Encoder encoder_;
    Replacement& replacement_;
    HeldInput input_;
    std::span<char> output_;
    std::size_t used_ = 0; // bytes of output_ not passed on yet
    cjk::EncodeState state_{};
    Sink& next_;
};

} // namespace cjkconv
