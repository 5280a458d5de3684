// The encoding of one input, detected from as much of its start as the
// detector needs: all that --detect does, and the first step of -f auto.
#pragma once

#include <span>

#include "cjkconv/detect.h"
#include "encodings.h"

namespace cjkconv {

struct InputDetection {
    Detection detection;      // decided or unknown, never need_more
    std::size_t held = 0;     // bytes of the input read into the buffer
    bool at_end = false;      // the input ends after them
    bool read_failed = false; // errno tells why
};

// Reads the start of `fd` into `buffer`, which holds at least kDetectWindow
// bytes, and detects its encoding.  It reads again only while the detector
// asks for more, so a pipe is read only as far as the decision needs, and
// what was read is the first part of the text to convert.
InputDetection detect_input(int fd, std::span<char> buffer);

// The encoding of the tool that a detected encoding is read as.
const EncodingName& encoding_named(DetectedEncoding encoding);

} // namespace cjkconv
