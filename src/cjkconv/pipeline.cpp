/*
 * Links the stages from the output back to the input, since each one is constructed with a
 * reference to the sink that follows it.
 */
#include "pipeline.h"

namespace cjkconv {

Pipeline::Pipeline(const EncodingName& from, const EncodingName& to, Replacement& replacement,
                   Sink& output)
    : input_(&output) {
    if (!to.is_utf8) {
        encode_.emplace(to.conversion, to.writing, replacement, encode_in_, encode_out_, *input_);
        input_ = &*encode_;
    }
    if (from.is_utf8) {
        check_.emplace(replacement, first_collect_, *input_);
        input_ = &*check_;
    } else {
        decode_.emplace(legacy_encoding(from),
                        replacement, first_in_, first_out_, first_collect_, *input_);
        input_ = &*decode_;
    }
}

// Only an encoder can have a section to close; without one this just reports success.
StreamStatus Pipeline::stopped() { return encode_ ? encode_->end_text() : StreamStatus{}; }

} // namespace cjkconv
