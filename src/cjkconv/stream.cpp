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

StreamStatus Collector::put(std::span<const char> bytes) {
    if (bytes.size() > buffer_.size() - used_)
        if (StreamStatus status = flush(); !status.ok())
            return status;
    if (bytes.size() > buffer_.size() / 2)
        return next_.put(bytes);
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return {};
}

StreamStatus Collector::flush() {
    if (used_ == 0)
        return {};
    const std::size_t count = used_;
    used_ = 0;
    return next_.put(buffer_.first(count));
}

} // namespace cjkconv
