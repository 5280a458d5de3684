#include "detect_input.h"

#include <cassert>
#include <cerrno>
#include <unistd.h>

namespace cjkconv {

namespace {

std::span<const unsigned char> as_unsigned(std::span<const char> text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

} // namespace

InputDetection detect_input(int fd, std::span<char> buffer) {
    assert(buffer.size() >= kDetectWindow);
    InputDetection result;
    for (;;) {
        result.detection = detect_encoding(as_unsigned(buffer.first(result.held)), result.at_end);
        if (result.detection.verdict != Detection::Verdict::need_more)
            return result;
        // Read again only while the detector wants more than is held, but
        // take all that a read gives up to the window: a file then comes
        // in one read and is judged once, and a pipe is never waited on for
        // bytes that the decision does not need.
        const std::size_t wanted = result.detection.bytes_wanted;
        while (result.held < wanted) {
            const ssize_t count =
                ::read(fd, buffer.data() + result.held, kDetectWindow - result.held);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0) {
                result.read_failed = true;
                return result;
            }
            if (count == 0) {
                result.at_end = true;
                break;
            }
            result.held += static_cast<std::size_t>(count);
        }
    }
}

const EncodingName& encoding_named(DetectedEncoding encoding) {
    // The detector's names are names of the tool's encodings.
    const EncodingName* found = find_encoding(detected_name(encoding)).encoding;
    assert(found != nullptr);
    return *found;
}

} // namespace cjkconv
