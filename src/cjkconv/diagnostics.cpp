/*
 * Turns the outcome of a conversion into the lines that a user sees. One function prints, adding
 * the program's prefix and the line end; the others only build and return strings, so the caller
 * decides when a message goes out. The text for a stopped conversion is picked by the kind of the
 * status, and the helpers for byte lists and offsets keep its variants alike.
 */
#include "diagnostics.h"

#include <cstdio>
#include <cstring>

namespace cjkconv {

namespace {

std::string hex_bytes(const StreamStatus& status) {
    std::string text;
    for (std::size_t i = 0; i < status.byte_count; ++i) {
        // Room for the longest piece: a space, two hex digits and the ending zero. The bytes 0xB0
        // 0x41 become "B0 41".
        char byte[4];
        std::snprintf(byte, sizeof byte, "%s%02X", i ? " " : "", status.bytes[i]);
        text += byte;
    }
    return text;
}

std::string at_offset(std::uint64_t offset) {
    return " at offset " + std::to_string(offset);
}

} // namespace

// The precision carries the length because a string_view need not end in a zero byte; the length
// has to fit an int.
void report(std::string_view line) {
    std::fprintf(stderr, "cjkconv: %.*s\n", static_cast<int>(line.size()), line.data());
}

// `from` is used only for invalid input and `to` only for a character without a code. Offsets are
// those of the input text, taken from the status as they stand.
std::string describe_stop(const StreamStatus& status, const EncodingName& from,
                          const EncodingName& to, std::string_view file) {
    const std::string name(file);
    const std::string plural = status.byte_count == 1 ? "" : "s";
    switch (status.kind) {
    case StreamStatus::Kind::invalid_input:
        if (from.is_utf8)
            return name + ": invalid UTF-8 at offset " + std::to_string(status.offset) +
                   " (byte" + plural + " " + hex_bytes(status) + ")";
        return name + ": invalid " + std::string(from.name) + " byte" + plural + " " +
               hex_bytes(status) + at_offset(status.offset);
    case StreamStatus::Kind::incomplete_input:
        return "incomplete character at end of " + name + " (byte" + plural + " " +
               hex_bytes(status) + at_offset(status.offset) + ")";
    case StreamStatus::Kind::unconvertible: {
        char code[16];
        // At least four digits, more when needed: 0xE9 gives U+00E9 and 0x20000 gives U+20000.
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(status.code_point));
        return name + ": cannot convert " + code + " to " + std::string(to.name) +
               at_offset(status.offset);
    }
    case StreamStatus::Kind::no_progress:
        return "internal error: the conversion library took nothing of " +
               std::to_string(status.held) + " bytes" + at_offset(status.offset) + " of " + name;
    // Both leave the switch for the strerror line, which reads `error` as an errno value, as
    // FdSink::write_all stores it.
    case StreamStatus::Kind::ok:
    case StreamStatus::Kind::write_failed:
        break;
    }
    return name + ": " + std::strerror(status.error);
}

std::string undetected(std::string_view file, std::string_view answer) {
    return std::string(file) + ": " + std::string(answer) +
           ": cannot tell its encoding; name it with -f";
}

std::string describe_error(std::string_view what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

std::string left_unchanged(std::string_view target, bool existed) {
    return std::string(target) + (existed ? " left unchanged" : " not created");
}

// `replacement` must not be empty, since its first byte is looked at. A count of 1 with "?" gives
// "1 character replaced by '?'"; a control byte such as a line feed is shown as 0x0A, so that the
// message stays on one line.
std::string replaced_count(std::uint64_t count, std::string_view replacement) {
    std::string shown = "'" + std::string(replacement) + "'";
    if (replacement == "\xEF\xBF\xBD") {
        shown = "U+FFFD";
    } else if (const auto byte = static_cast<unsigned char>(replacement[0]);
               byte < 0x20 || byte == 0x7F) {
        char value[8];
        std::snprintf(value, sizeof value, "0x%02X", byte);
        shown = value;
    }
    return std::to_string(count) + (count == 1 ? " character" : " characters") + " replaced by " +
           shown;
}

} // namespace cjkconv
