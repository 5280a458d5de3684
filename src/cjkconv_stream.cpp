#include "cjkconv_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "cjkcodeshims.h"

namespace cjkconv {

namespace {

// The library counts in int32; buffers larger than that are used in part.
std::int32_t as_count(std::size_t size) {
    return static_cast<std::int32_t>(
        std::min<std::size_t>(size, std::numeric_limits<std::int32_t>::max()));
}

bool can_begin_utf8_sequence(unsigned char byte) { return (byte & 0xC0) != 0x80 && byte < 0xFE; }

} // namespace

// ---- Stage -----------------------------------------------------------------

Stage::Stage(std::span<char> input, std::span<char> output, Sink& next)
    : input_(input), output_(output), next_(next) {}

StreamStatus Stage::put(std::span<const char> bytes) {
    while (!bytes.empty()) {
        const std::size_t taken = std::min(input_.size() - held_, bytes.size());
        std::memcpy(input_.data() + held_, bytes.data(), taken);
        held_ += taken;
        bytes = bytes.subspan(taken);
        StreamStatus status = convert(false);
        if (status.kind == StreamStatus::Kind::invalid_utf8) {
            // Keep everything converted before the bad byte.
            if (StreamStatus flushed = flush(); !flushed.ok())
                return flushed;
            if (StreamStatus ended = next_.finish(); !ended.ok())
                return ended;
        }
        if (!status.ok())
            return status;
    }
    return {};
}

StreamStatus Stage::finish() {
    const StreamStatus converted = convert(true);
    const StreamStatus flushed = flush();
    start_text();
    held_ = 0;
    const StreamStatus ended = next_.finish();
    for (const StreamStatus& status : {flushed, ended, converted})
        if (!status.ok())
            return status;
    return {};
}

void Stage::drop(std::size_t consumed) {
    std::memmove(input_.data(), input_.data() + consumed, held_ - consumed);
    held_ -= consumed;
}

StreamStatus Stage::make_room(std::span<char>& room) {
    if (output_.size() - written_ < kMinOutputRoom)
        if (StreamStatus status = flush(); !status.ok())
            return status;
    room = output_.subspan(written_);
    return {};
}

StreamStatus Stage::flush() {
    if (written_ == 0)
        return {};
    const std::size_t count = written_;
    written_ = 0;
    return next_.put(output_.first(count));
}

// ---- DecodeStage -----------------------------------------------------------

DecodeStage::DecodeStage(std::uint32_t conversion, char substitute, std::span<char> input,
                         std::span<char> output, Sink& next)
    : Stage(input, output, next), conversion_(conversion), substitute_(substitute) {}

bool DecodeStage::decode(std::span<const char> source, std::span<char> room) {
    std::int32_t source_count = as_count(source.size()), room_count = as_count(room.size());
    if (wrapper_to_utf8(conversion_, source.data(), &source_count, room.data(), &room_count,
                        &state_, substitute_) != 0)
        return false;
    wrote(static_cast<std::size_t>(room_count));
    drop(static_cast<std::size_t>(source_count));
    return true;
}

StreamStatus DecodeStage::convert(bool at_end) {
    for (;;) {
        std::span<char> room;
        if (StreamStatus status = make_room(room); !status.ok())
            return status;
        if (held().empty())
            return {};
        if (decode(held(), room))
            continue;
        // Nothing was written although any character would fit: the held
        // bytes are escapes that write nothing ("~{", "~}", '~' before a line
        // end), whose effect the state word already shows, and perhaps the
        // first byte of a character or escape that is not all here yet.  A
        // two-byte piece that writes nothing is exactly one such escape, so
        // step over them two bytes at a time.
        bool progressed = false;
        while (held().size() >= 2 && !progressed) {
            progressed = decode(held().first(2), room);
            if (!progressed)
                drop(2);
        }
        if (progressed)
            continue;
        if (held().empty() || (!at_end && !input_full()))
            return {};  // the next piece of input finishes it
        // The text ends inside a character or an escape.
        room[0] = substitute_;
        wrote(1);
        drop(held().size());
    }
}

// ---- EncodeStage -----------------------------------------------------------

EncodeStage::EncodeStage(std::uint32_t conversion, char substitute, bool substitute_invalid,
                         std::span<char> input, std::span<char> output, Sink& next)
    : Stage(input, output, next), conversion_(conversion), substitute_(substitute),
      substitute_invalid_(substitute_invalid) {}

bool EncodeStage::encode(std::span<const char> source, std::span<char> room) {
    std::int32_t source_count = as_count(source.size()), room_count = as_count(room.size());
    std::int32_t unused_state = 0;  // this direction neither reads nor writes it
    if (wrapper_from_utf8(conversion_, source.data(), &source_count, room.data(), &room_count,
                          &unused_state, substitute_) != 0)
        return false;
    wrote(static_cast<std::size_t>(room_count));
    consume(static_cast<std::size_t>(source_count));
    return true;
}

void EncodeStage::consume(std::size_t count) {
    text_offset_ += count;
    drop(count);
}

StreamStatus EncodeStage::convert(bool at_end) {
    for (;;) {
        std::span<char> room;
        if (StreamStatus status = make_room(room); !status.ok())
            return status;
        if (held().empty())
            return {};
        if (encode(held(), room))
            continue;
        // Nothing was converted although any code would fit: the first held
        // byte cannot begin a sequence, or its sequence is not all here.
        const auto lead = static_cast<unsigned char>(held()[0]);
        const bool begins_sequence = can_begin_utf8_sequence(lead);
        if (begins_sequence && !at_end && !input_full())
            return {};  // the next piece of input completes the sequence
        if (!substitute_invalid_)
            return {StreamStatus::Kind::invalid_utf8, lead, text_offset_, 0};
        room[0] = substitute_;
        wrote(1);
        // A sequence cut off by the end of the text is one substitute byte.
        consume(begins_sequence && at_end ? held().size() : 1);
    }
}

} // namespace cjkconv
