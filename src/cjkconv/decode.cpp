#include "decode.h"

#include "core_calls.h"

namespace cjkconv {

DecodeStage::DecodeStage(LegacyEncoding encoding, Replacement& replacement, std::span<char> input,
                         std::span<char> output, std::span<char> collect, Sink& next)
    : decoder_(cjk::decoder_for(tables_of(encoding.conversion), encoding.hz_escapes)),
      kernel_(cjk::chosen_decoder_kernel(tables_of(encoding.conversion).text)),
      replacement_(replacement), input_(input), output_(output), collector_(collect, next) {}

StreamStatus DecodeStage::put(std::span<const char> bytes) {
    while (!bytes.empty()) {
        // The buffer is full only when the core took nothing of all that
        // it held: no later piece can change that.
        const std::size_t taken = input_.take(bytes);
        if (taken == 0)
            return StreamStatus::stuck(input_.offset(), input_.bytes().size());
        bytes = bytes.subspan(taken);
        if (StreamStatus status = convert(false); !status.ok())
            return status;
    }
    return {};
}

StreamStatus DecodeStage::finish() {
    StreamStatus status = convert(true);
    input_.reset();
    state_ = {};
    forwarded_ = 0;
    if (!status.ok())
        return status;
    if (StreamStatus flushed = collector_.flush(); !flushed.ok())
        return flushed;
    return collector_.next().finish();
}

StreamStatus DecodeStage::convert(bool at_end) {
    // Without replacements the run stops at the first character that the
    // next stage cannot take either, and its offset is found in the output
    // of the call that wrote it: each call's output goes on at once.
    const bool stops = !replacement_.substitutes();
    while (!input_.empty()) {
        const cjk::DecodeState before = state_;
        const cjk::Progress progress =
            cjk::decode(decoder_, bytes_of(input_.bytes()), bytes_of(output_), state_,
                        cjk::kStopAtErrors, kernel_);
        if (progress.written > 0) {
            const std::uint64_t forwarded_before = forwarded_;
            forwarded_ += progress.written;
            StreamStatus status = collector_.put(output_.first(progress.written));
            if (status.ok() && stops)
                status = collector_.flush();
            if (!status.ok())
                return map_offset(status, before, forwarded_before);
        }
        input_.drop(progress.consumed);
        switch (progress.stop) {
        case cjk::Stop::source_used_up:
            break;
        case cjk::Stop::destination_full:
            if (progress.consumed == 0 && progress.written == 0)
                return StreamStatus::stuck(input_.offset(), input_.bytes().size());
            break;
        case cjk::Stop::incomplete:
            if (!at_end)
                return collector_.flush(); // the next piece completes it
            if (StreamStatus status = bad_sequence(input_.bytes(), input_.offset(),
                                                   StreamStatus::Kind::incomplete_input);
                !status.ok())
                return status;
            input_.drop(input_.bytes().size());
            break;
        case cjk::Stop::bad_sequence: {
            const std::size_t length = progress.length;
            if (StreamStatus status = bad_sequence(input_.bytes().first(length), input_.offset());
                !status.ok())
                return status;
            input_.drop(length);
            break;
        }
        case cjk::Stop::no_code:
            // Every code point of the tables is UTF-8: a fault of the core.
            return StreamStatus::stuck(input_.offset(), input_.bytes().size());
        }
    }
    return collector_.flush();
}

StreamStatus DecodeStage::bad_sequence(std::span<const char> bytes, std::uint64_t offset,
                                       StreamStatus::Kind kind) {
    if (replacement_.substitutes()) {
        const std::span<const char> text = replacement_.replace_one();
        forwarded_ += text.size();
        return collector_.put(text);
    }
    if (StreamStatus status = collector_.flush(); !status.ok())
        return status;
    return StreamStatus::bad_bytes(
        kind, offset, {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
}

StreamStatus DecodeStage::map_offset(StreamStatus status, cjk::DecodeState before,
                                     std::uint64_t forwarded_before) {
    if (status.kind != StreamStatus::Kind::unconvertible)
        return status;
    // The call's output ahead of that character fits exactly in `wanted`
    // bytes; one byte more takes the escapes that write nothing after it,
    // and the character itself (never ASCII, which every encoding has)
    // does not fit.  The output buffer is free again: what went on was
    // copied or taken.
    const std::size_t wanted = status.offset - forwarded_before;
    const cjk::Progress progress = cjk::decode(decoder_, bytes_of(input_.bytes()),
                                               bytes_of(output_.first(wanted + 1)), before,
                                               cjk::kStopAtErrors, kernel_);
    status.offset = input_.offset() + progress.consumed;
    return status;
}

} // namespace cjkconv
