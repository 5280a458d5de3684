// The command line of cjkconv: what to do, between which encodings, and
// where from and to.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encodings.h"

namespace cjkconv {

enum class Action { convert, list_encodings, show_help, show_version };

struct Options {
    Action action = Action::convert;
    const EncodingName* from = nullptr;
    const EncodingName* to = nullptr;
    bool substitute_invalid = false;  // -c: replace what cannot be converted and go on
    std::optional<char> substitute;   // -s; ASCII
    std::string_view output;          // -o; empty for standard output
    std::vector<std::string_view> inputs;  // empty for standard input; "-" too
};

struct ParsedCommandLine {
    Options options;
    std::string error;  // one line without the program's name; empty when valid
};

ParsedCommandLine parse_command_line(int argc, const char* const* argv);

// The value of -s: one character stands for itself, anything longer is a
// byte value in C notation (decimal, 0x hexadecimal or 0 octal), 0 to 255.
bool parse_substitute(std::string_view text, char& byte);

// What -c writes for each bad sequence or unconvertible character: the -s
// byte, or by default '?' for legacy output and U+FFFD for UTF-8 output.
std::string replacement_text(const Options& options);

extern const char kUsage[];

} // namespace cjkconv
