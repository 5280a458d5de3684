#include "io.h"

#include <cerrno>
#include <unistd.h>

namespace cjkconv {

StreamStatus FdSink::put(std::span<const char> bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return {StreamStatus::Kind::write_failed, 0, 0, count < 0 ? errno : EIO};
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    return {};
}

ReadResult convert_fd(int fd, std::span<char> buffer, Sink& sink) {
    for (;;) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return {true, {}};
        if (count == 0)
            return {false, sink.finish()};
        if (StreamStatus status = sink.put(buffer.first(static_cast<std::size_t>(count)));
            !status.ok())
            return {false, status};
    }
}

} // namespace cjkconv
