// File descriptors at both ends of cjkconv's stages.
#pragma once

#include <span>

#include "stream.h"

namespace cjkconv {

// Writes what it is given to a file descriptor through a buffer, so that
// small pieces cost no system call each.  The end of a text is no reason
// to write: the next file's text follows on the same output.
class FdSink final : public Sink {
public:
    FdSink(int fd, std::span<char> buffer) : fd_(fd), buffer_(buffer) {}
    StreamStatus put(std::span<const char> bytes) override;
    StreamStatus finish() override { return {}; }
    // Writes what the buffer holds.
    StreamStatus flush();

private:
    StreamStatus write_all(std::span<const char> bytes);

    int fd_;
    std::span<char> buffer_;
    std::size_t used_ = 0;
};

struct ReadResult {
    bool read_failed = false;  // errno tells why
    StreamStatus status;       // what the sink reported
};

// Reads `fd` to its end through `buffer` into `sink`, then ends the text.
// Stops at the first failure, with the text left unfinished.  The first
// `held` bytes of the input may already be in `buffer`, read to detect its
// encoding, and `at_end` says that nothing follows them.
ReadResult convert_fd(int fd, std::span<char> buffer, Sink& sink, std::size_t held = 0,
                      bool at_end = false);

} // namespace cjkconv
