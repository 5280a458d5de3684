#include "encode.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "cjkcodeshims.h"
#include "library_marker.h"

namespace cjkconv {

namespace {

std::size_t utf8_length(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The code point of a well-formed sequence.
char32_t code_point(std::span<const char> sequence) {
    const auto lead = static_cast<unsigned char>(sequence[0]);
    const std::size_t length = utf8_length(lead);
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        value = (value << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
    return value;
}

} // namespace

EncodeStage::EncodeStage(std::uint32_t conversion, Replacement& replacement,
                         std::span<char> input, std::span<char> output, Sink& next)
    : conversion_(conversion), replacement_(replacement), input_(input), output_(output),
      next_(next) {}

StreamStatus EncodeStage::put(std::span<const char> bytes) {
    while (!bytes.empty()) {
        bytes = bytes.subspan(input_.take(bytes));
        if (StreamStatus status = convert(); !status.ok())
            return status;
    }
    return {};
}

StreamStatus EncodeStage::finish() {
    // The input is whole characters, so nothing can be left over.
    input_.reset();
    return next_.finish();
}

StreamStatus EncodeStage::convert() {
    while (!input_.empty()) {
        const std::span<const char> source = input_.bytes();
        std::int32_t consumed = as_library_count(source.size());
        std::int32_t written = as_library_count(output_.size());
        std::int32_t unused_state = 0;
        if (wrapper_from_utf8(conversion_, source.data(), &consumed, output_.data(), &written,
                              &unused_state, kLibraryMarker) != 0)
            return {};  // the held bytes begin a character that the next piece completes
        if (StreamStatus status =
                pass_on(source.first(static_cast<std::size_t>(consumed)),
                        output_.first(static_cast<std::size_t>(written)));
            !status.ok())
            return status;
        input_.drop(static_cast<std::size_t>(consumed));
    }
    return {};
}

StreamStatus EncodeStage::pass_on(std::span<const char> source, std::span<char> encoded) {
    // Legacy output never holds the marker byte (no lead or trail byte is
    // 0xFF), so text without it was encoded whole.
    if (!std::memchr(encoded.data(), kLibraryMarkerByte, encoded.size()))
        return next_.put(encoded);
    // Walk the source and its output side by side: an ASCII character
    // writes one byte, any other one byte (the marker) or two.
    std::size_t out = 0;
    for (std::size_t in = 0; in < source.size();) {
        const auto lead = static_cast<unsigned char>(source[in]);
        const std::size_t length = utf8_length(lead);
        if (lead < 0x80) {
            out += 1;
        } else if (static_cast<unsigned char>(encoded[out]) == kLibraryMarkerByte) {
            if (!replacement_.substitutes()) {
                if (StreamStatus status = next_.put(encoded.first(out)); !status.ok())
                    return status;
                return StreamStatus::no_code(code_point(source.subspan(in, length)),
                                             input_.offset() + in);
            }
            encoded[out] = replacement_.replace_one()[0];
            out += 1;
        } else {
            out += 2;
        }
        in += length;
    }
    return next_.put(encoded);
}

} // namespace cjkconv
