#include "pipeline.h"

namespace cjkconv {

Pipeline::Pipeline(const EncodingName& from, const EncodingName& to, char substitute,
                   bool substitute_invalid, Sink& output)
    : input_(&output) {
    if (!to.is_utf8) {
        // Behind a decoding stage the only bytes that are not UTF-8 are its
        // own substitutes, so they always become the user's substitute.
        const bool from_legacy = !from.is_utf8;
        encode_.emplace(to.conversion, substitute, substitute_invalid || from_legacy, encode_in_,
                        encode_out_, output);
        input_ = &*encode_;
    }
    if (!from.is_utf8) {
        const char decode_substitute = to.is_utf8 ? substitute : kIntermediateSubstitute;
        decode_.emplace(from.conversion, decode_substitute, decode_in_, decode_out_, *input_);
        input_ = &*decode_;
    }
}

} // namespace cjkconv
