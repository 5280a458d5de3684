/*
 * Moves bytes between file descriptors and a chain of sinks. The reading loop hands each block on
 * as it arrives and signals the end of the text only when the input really ends, not after an
 * error. The writing sink gathers small pieces, which may stay in its buffer until a flush.
 */
#include "io.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace cjkconv {

StreamStatus FdSink::put(std::span<const char> bytes) {
    if (bytes.size() > buffer_.size() - used_)
        if (StreamStatus status = flush(); !status.ok())
            return status;
    // Any held bytes were flushed above, so writing directly keeps the order and saves a copy.
    if (bytes.size() >= buffer_.size())
        return write_all(bytes);
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return {};
}

StreamStatus FdSink::flush() {
    const std::size_t count = used_;
    used_ = 0;
    return write_all(buffer_.first(count));
}

StreamStatus FdSink::write_all(std::span<const char> bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        // A write may take only part, and the loop goes on with the rest. A count of zero sets no
        // errno, so it is reported as EIO rather than tried forever.
        if (count <= 0) {
            StreamStatus failed;
            failed.kind = StreamStatus::Kind::write_failed;
            failed.error = count < 0 ? errno : EIO;
            return failed;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    return {};
}

// The first `held` bytes of `buffer` were read earlier, as by detect_input, and go first. Each
// read then overwrites the buffer, so a sink must be done with its bytes when put() returns. The
// buffer must not be empty, or a read of zero bytes would look like the end.
ReadResult convert_fd(int fd, std::span<char> buffer, Sink& sink, std::size_t held,
                      bool at_end) {
    if (held > 0)
        if (StreamStatus status = sink.put(buffer.first(held)); !status.ok())
            return {false, status};
    // A terminal gives its end once: it is not asked again.
    if (at_end)
        return {false, sink.finish()};
    for (;;) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        // The true flag marks a failed read; errno still holds the reason.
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
