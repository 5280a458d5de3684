#include "stream.h"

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

Stage::Stage(LibraryCall call, std::uint32_t conversion, char substitute, std::span<char> input,
             std::span<char> output, Sink& next)
    : call_(call), conversion_(conversion), substitute_(substitute), input_(input),
      output_(output), next_(next) {}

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
    held_ = 0;
    state_ = 0;
    text_offset_ = 0;
    const StreamStatus ended = next_.finish();
    for (const StreamStatus& status : {flushed, ended, converted})
        if (!status.ok())
            return status;
    return {};
}

StreamStatus Stage::convert(bool at_end) {
    for (;;) {
        std::span<char> room;
        if (StreamStatus status = make_room(room); !status.ok())
            return status;
        if (held().empty())
            return {};
        if (convert_once(held(), room))
            continue;
        if (std::optional<StreamStatus> stop = stalled(room, at_end))
            return *stop;
    }
}

bool Stage::convert_once(std::span<const char> source, std::span<char> room) {
    std::int32_t source_count = as_count(source.size()), room_count = as_count(room.size());
    if (call_(conversion_, source.data(), &source_count, room.data(), &room_count, &state_,
              substitute_) != 0)
        return false;
    written_ += static_cast<std::size_t>(room_count);
    drop(static_cast<std::size_t>(source_count));
    return true;
}

void Stage::drop(std::size_t consumed) {
    std::memmove(input_.data(), input_.data() + consumed, held_ - consumed);
    held_ -= consumed;
    text_offset_ += consumed;
}

void Stage::write_substitute(std::span<char> room) {
    room[0] = substitute_;
    ++written_;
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
    : Stage(wrapper_to_utf8, conversion, substitute, input, output, next) {}

std::optional<StreamStatus> DecodeStage::stalled(std::span<char> room, bool at_end) {
    // The held bytes are escapes that write nothing ("~{", "~}", '~' before
    // a line end), whose effect the state word already shows, and perhaps
    // the first byte of a character or escape that is not all here yet.  A
    // two-byte piece that writes nothing is exactly one such escape, so step
    // over them two bytes at a time.
    while (held().size() >= 2) {
        if (convert_once(held().first(2), room))
            return std::nullopt;
        drop(2);
    }
    if (held().empty() || (!at_end && !input_full()))
        return StreamStatus{};  // the next piece of input finishes it
    // The text ends inside a character or an escape.
    write_substitute(room);
    drop(held().size());
    return std::nullopt;
}

// ---- EncodeStage -----------------------------------------------------------

EncodeStage::EncodeStage(std::uint32_t conversion, char substitute, bool substitute_invalid,
                         std::span<char> input, std::span<char> output, Sink& next)
    : Stage(wrapper_from_utf8, conversion, substitute, input, output, next),
      substitute_invalid_(substitute_invalid) {}

std::optional<StreamStatus> EncodeStage::stalled(std::span<char> room, bool at_end) {
    // The first held byte cannot begin a sequence, or its sequence is not
    // all here.
    const auto lead = static_cast<unsigned char>(held()[0]);
    const bool begins_sequence = can_begin_utf8_sequence(lead);
    if (begins_sequence && !at_end && !input_full())
        return StreamStatus{};  // the next piece of input completes the sequence
    if (!substitute_invalid_)
        return StreamStatus{StreamStatus::Kind::invalid_utf8, lead, text_offset(), 0};
    write_substitute(room);
    // A sequence cut off by the end of the text is one substitute byte.
    drop(begins_sequence && at_end ? held().size() : 1);
    return std::nullopt;
}

} // namespace cjkconv
