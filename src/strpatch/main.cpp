// strpatch "search" "replacement" <in >out
//
// Copies standard input to standard output, replacing every occurrence of
// one byte string by another of the same length, so that every byte keeps
// its offset. The exit status is the number of replacements (254 meaning
// 254 or more); 255 means refused or failed, so that no other status is
// ever given for an incomplete copy.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "strpatch_core.h"

namespace {

using strpatch::kBufferSize;
using strpatch::kMaxStringLength;

constexpr int kRefusedOrFailed = 255;
constexpr char kUsage[] = "usage: strpatch \"srchex\" [\"dsthex\"] <infile >outfile\n";

using StringBuffer = char[kMaxStringLength + 1];

// Copies arg with its zero byte into buffer and returns its length, or -1
// when it does not fit.
std::int32_t copy_argument(const char* arg, StringBuffer& buffer) {
    const std::size_t length = strnlen(arg, sizeof buffer);
    if (length == sizeof buffer) {
        return -1;
    }
    std::memcpy(buffer, arg, length + 1);
    return static_cast<std::int32_t>(length);
}

int report_failure(const char* stream, int error) {
    std::fprintf(stderr, "strpatch: %s error: %s\n", stream, std::strerror(error));
    return kRefusedOrFailed;
}

// A read interrupted by a signal before it got anything is simply retried.
ssize_t read_retrying(int fd, char* buffer, std::int32_t size) {
    ssize_t got;
    do {
        got = read(fd, buffer, static_cast<std::size_t>(size));
    } while (got < 0 && errno == EINTR);
    return got;
}

// Writes all size bytes, going on after partial and interrupted writes.
// False, with errno set, when the output refuses them.
bool write_all(int fd, const char* bytes, std::int32_t size) {
    while (size > 0) {
        const ssize_t put = write(fd, bytes, static_cast<std::size_t>(size));
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (put == 0) {
            // No progress on a non-empty write would loop for ever; an
            // output that takes nothing has failed.
            errno = EIO;
            return false;
        }
        bytes += put;
        size -= static_cast<std::int32_t>(put);
    }
    return true;
}

// The cycles: one read into the window behind the carry, one substitution
// pass in place, one write of the window's front. Only the carry crosses
// from one cycle to the next; it is written unchanged when the input ends,
// and before the error is reported when a read fails, so no byte that was
// read is lost.
int substitute_stream(const char* search, const char* replacement, std::int32_t length) {
    char data[kBufferSize];
    std::int32_t carry_length = 0;
    std::int32_t replacements = 0;
    for (;;) {
        const ssize_t got = read_retrying(STDIN_FILENO, data + carry_length,
                                          kBufferSize - carry_length);
        if (got <= 0) {
            const int read_error = errno;
            if (!write_all(STDOUT_FILENO, data, carry_length)) {
                return report_failure("write", errno);
            }
            if (got < 0) {
                return report_failure("read", read_error);
            }
            return replacements;
        }
        const std::int32_t fill = carry_length + static_cast<std::int32_t>(got);
        const strpatch::CycleResult cycle =
            strpatch::substitute_cycle(data, fill, search, replacement, length);
        if (!write_all(STDOUT_FILENO, data, cycle.output_length)) {
            return report_failure("write", errno);
        }
        carry_length = cycle.carry_length;
        std::memmove(data, data + cycle.output_length, static_cast<std::size_t>(carry_length));
        replacements = strpatch::add_replacements(replacements, cycle.replacements);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2 && argc != 3) {
        std::fputs(kUsage, stderr);
        return kRefusedOrFailed;
    }
    StringBuffer search;
    StringBuffer replacement = {};
    const std::int32_t search_length = copy_argument(argv[1], search);
    const std::int32_t replacement_length = argc == 3 ? copy_argument(argv[2], replacement) : 0;
    if (search_length < 0 || replacement_length < 0) {
        std::fprintf(stderr, "strpatch: an argument is longer than %d bytes\n", kMaxStringLength);
        return kRefusedOrFailed;
    }
    // Nothing to look for, or a replacement that would change the length.
    if (search_length == 0 || replacement_length != search_length) {
        return kRefusedOrFailed;
    }
    return substitute_stream(search, replacement, search_length);
}
