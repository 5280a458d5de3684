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

// A UHC code that KS X 1001 has too: both bytes from 0xA1 up.
bool in_ks_x_1001(std::span<const char> code) {
    return static_cast<unsigned char>(code[0]) >= 0xA1 &&
           static_cast<unsigned char>(code[1]) >= 0xA1;
}

} // namespace

EncodeStage::EncodeStage(std::uint32_t conversion, bool ks_x_1001_only,
                         Replacement& replacement, std::span<char> input, std::span<char> output,
                         Sink& next)
    : conversion_(conversion), ks_x_1001_only_(ks_x_1001_only), replacement_(replacement),
      input_(input), output_(output), next_(next) {}

StreamStatus EncodeStage::put(std::span<const char> bytes) {
    while (!bytes.empty()) {
        // The buffer is full only when the library took nothing of all
        // that it held: no later piece can change that.
        const std::size_t taken = input_.take(bytes);
        if (taken == 0)
            return StreamStatus::stuck(input_.offset(), input_.bytes().size());
        bytes = bytes.subspan(taken);
        if (StreamStatus status = convert(); !status.ok())
            return status;
    }
    return {};
}

StreamStatus EncodeStage::finish() {
    // The input is whole characters, so the library leaves nothing over;
    // were it to, the text would end short, so that is reported.
    if (!input_.empty())
        return StreamStatus::stuck(input_.offset(), input_.bytes().size());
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
    if (!ks_x_1001_only_ && !std::memchr(encoded.data(), kLibraryMarkerByte, encoded.size()))
        return next_.put(encoded);
    // Walk the source and its output side by side: an ASCII character
    // writes one byte, any other one byte (the marker) or two.  What is
    // kept moves to the front, since a substitute is shorter than a code
    // that it replaces.
    std::size_t out = 0, kept = 0;
    for (std::size_t in = 0; in < source.size();) {
        const auto lead = static_cast<unsigned char>(source[in]);
        const std::size_t length = utf8_length(lead);
        const bool marked =
            lead >= 0x80 && static_cast<unsigned char>(encoded[out]) == kLibraryMarkerByte;
        const std::size_t code_length = lead < 0x80 || marked ? 1 : 2;
        const bool has_code = !marked && (code_length == 1 || !ks_x_1001_only_ ||
                                          in_ks_x_1001(encoded.subspan(out, 2)));
        if (has_code) {
            if (kept != out)
                std::memmove(encoded.data() + kept, encoded.data() + out, code_length);
            kept += code_length;
        } else if (!replacement_.substitutes()) {
            if (StreamStatus status = next_.put(encoded.first(kept)); !status.ok())
                return status;
            return StreamStatus::no_code(code_point(source.subspan(in, length)),
                                         input_.offset() + in);
        } else {
            encoded[kept++] = replacement_.replace_one()[0];
        }
        out += code_length;
        in += length;
    }
    return next_.put(encoded.first(kept));
}

} // namespace cjkconv
