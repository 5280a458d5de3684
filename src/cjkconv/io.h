// File descriptors at both ends of cjkconv's stages.
#pragma once

#include <span>

#include "stream.h"

namespace cjkconv {

// Writes everything it is given to a file descriptor, unbuffered: the
// stages before it already collect their output in buffers.
class FdSink final : public Sink {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    StreamStatus put(std::span<const char> bytes) override;
    StreamStatus finish() override { return {}; }

private:
    int fd_;
};

struct ReadResult {
    bool read_failed = false;  // errno tells why
    StreamStatus status;       // what the sink reported
};

// Reads `fd` to its end through `buffer` into `sink`, then ends the text.
// Stops at the first failure, with the text left unfinished.
ReadResult convert_fd(int fd, std::span<char> buffer, Sink& sink);

} // namespace cjkconv
