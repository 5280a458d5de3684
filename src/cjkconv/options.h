// The command line of cjkconv, in iconv's manner: what to do, between which
// encodings, and where from and to.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encodings.h"

namespace cjkconv {

enum class Action { convert, detect, list_encodings, show_help, show_version };

struct Options {
    Action action = Action::convert;
    const EncodingName* from = nullptr;  // null with -f auto
    bool detect_from = false;         // -f auto: each input's own encoding, detected
    const EncodingName* to = nullptr;
    bool substitute_invalid = false;  // -c or //IGNORE: replace what cannot be converted, go on
    bool silent = false;              // -s: no warnings, no count of replacements
    bool verbose = false;             // -v: which encoding -f auto took for each input
    std::optional<char> substitute;   // --substitute; ASCII
    std::string_view output;          // -o; empty for standard output
    std::vector<std::string_view> inputs;  // empty for standard input; "-" too
};

struct ParsedCommandLine {
    Options options;
    std::string error;  // one line without the program's name; empty when valid
};

// Short options may be grouped (-cs, -cf big5, -fbig5); long ones take
// their value after '=' or as the next argument and may be shortened to
// any unique prefix (--from=big5).  Options and files may come in any
// order; "--" ends the options.
ParsedCommandLine parse_command_line(int argc, const char* const* argv);

// The value of --substitute: one character stands for itself; a byte value
// is written 0xNN, since "00" or "10" alone could mean a number or text.
bool parse_substitute(std::string_view text, char& byte);

// What -c writes for each bad sequence or unconvertible character: the
// --substitute byte, or by default '?' for legacy output and U+FFFD for
// UTF-8 output.
std::string replacement_text(const Options& options);

extern const char kUsage[];

} // namespace cjkconv
