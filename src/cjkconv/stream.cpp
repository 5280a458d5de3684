/*
 * Builds the status values that stages return and does the buffered part of Collector. Small
 * pieces gather in the caller's buffer, with `used_` as the fill level, and reach the next sink
 * when room runs out or flush() is called.
 */
#include "stream.h"

#include <algorithm>
#include <cstring>

namespace cjkconv {

StreamStatus StreamStatus::bad_bytes(Kind kind, std::uint64_t offset,
                                     std::span<const unsigned char> bytes) {
    StreamStatus status;
    status.kind = kind;
    status.offset = offset;
    status.byte_count = static_cast<std::uint8_t>(std::min(bytes.size(), status.bytes.size()));
    std::copy_n(bytes.begin(), status.byte_count, status.bytes.begin());
    return status;
}

StreamStatus StreamStatus::no_code(char32_t code_point, std::uint64_t offset) {
    StreamStatus status;
    status.kind = Kind::unconvertible;
    status.offset = offset;
    status.code_point = code_point;
    return status;
}

StreamStatus StreamStatus::stuck(std::uint64_t offset, std::size_t held) {
    StreamStatus status;
    status.kind = Kind::no_progress;
    status.offset = offset;
    status.held = held;
    return status;
}

StreamStatus Collector::put_large(std::span<const char> bytes) {
    // What is held goes first, to make room or because a piece over half the buffer bypasses it
    // and must not overtake earlier bytes.
    if (bytes.size() > buffer_.size() - used_ || bytes.size() > buffer_.size() / 2)
        if (StreamStatus status = flush(); !status.ok())
            return status;
    if (bytes.size() > buffer_.size() / 2)
        return next_.put(bytes);
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return {};
}

StreamStatus Collector::put_repeated(std::span<const char> text, std::size_t times) {
    while (times > 0) {
        if (buffer_.size() - used_ < text.size())
            if (StreamStatus status = flush(); !status.ok())
                return status;
        // `text` must not be empty and must fit the buffer: its size is the divisor, and a fit of
        // 0 would never end the loop. With 6 bytes free and a 3-byte text, 2 copies fit.
        const std::size_t fit = std::min(times, (buffer_.size() - used_) / text.size());
        char* out = buffer_.data() + used_;
        if (text.size() == 1) {
            std::memset(out, text[0], fit);
        } else {
            for (std::size_t i = 0; i < fit; ++i, out += text.size())
                std::memcpy(out, text.data(), text.size());
        }
        used_ += fit * text.size();
        times -= fit;
    }
    return {};
}

StreamStatus Collector::flush() {
    if (used_ == 0)
        return {};
    const std::size_t count = used_;
    // Cleared before the call, so the bytes count as handed on even when the next sink fails.
    used_ = 0;
    return next_.put(buffer_.first(count));
}

} // namespace cjkconv
