// cjkconv's check of UTF-8 input (utf8/utf8_sequence.h says what is
// well-formed): the library reads UTF-8 laxly, so nothing reaches it
// unchecked.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "replacement.h"
#include "stream.h"
#include "utf8/utf8_prefix.h"
#include "utf8/utf8_sequence.h"

namespace cjkconv {

using cjk::classify_utf8;
using cjk::Utf8PrefixFunction;
using cjk::Utf8Sequence;
using cjk::chosen_utf8_prefix;

// Passes well-formed UTF-8 on unchanged.  Each maximal ill-formed subpart,
// and a character cut off by the end of the text, is replaced or stops the
// text, as `replacement` says.  `valid_prefix` skips what is well-formed;
// from where it stops classify_utf8 reads a stretch, and so tells each
// sequence and offset whatever the validator.
class Utf8CheckStage final : public Sink {
public:
    Utf8CheckStage(Replacement& replacement, std::span<char> buffer, Sink& next,
                   Utf8PrefixFunction valid_prefix = chosen_utf8_prefix());

    StreamStatus put(std::span<const char> bytes) override;
    StreamStatus finish() override;

private:
    // The front of `bytes` continues the held start of a character.  Returns
    // how many of `bytes` that character took.
    StreamStatus complete_pending(std::span<const unsigned char> bytes, std::size_t& taken);
    StreamStatus ill_formed(std::span<const unsigned char> bytes, std::uint64_t offset);

    Replacement& replacement_;
    Utf8PrefixFunction valid_prefix_;
    Collector output_;
    std::array<unsigned char, 3> pending_{};  // the start of a character not yet complete
    std::size_t pending_count_ = 0;
    std::uint64_t text_offset_ = 0;  // bytes of the text received before this piece
};

} // namespace cjkconv
