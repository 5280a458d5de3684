#include "held_input.h"

#include <algorithm>
#include <cstring>

namespace cjkconv {

std::size_t HeldInput::take(std::span<const char> bytes) {
    if (end_ == buffer_.size() && begin_ > 0) {
        // Move the rest to the front only when the buffer is full, not
        // after every call, which may consume little (one line).
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    const std::size_t taken = std::min(buffer_.size() - end_, bytes.size());
    std::memcpy(buffer_.data() + end_, bytes.data(), taken);
    end_ += taken;
    return taken;
}

} // namespace cjkconv
