#include "options.h"

#include <charconv>
#include <cstdio>

namespace cjkconv {

const char kUsage[] =
    "usage: cjkconv -f FROM -t TO [-c] [-s BYTE] [-o OUTFILE] [FILE...]\n"
    "       cjkconv -l | --help | --version\n"
    "Converts FILEs (standard input when none, or for -) from encoding FROM to\n"
    "encoding TO and writes them one after another to OUTFILE or standard output.\n"
    "  -f FROM     encoding of the input (default utf-8)\n"
    "  -t TO       encoding of the output (default utf-8)\n"
    "  -c          replace each invalid byte sequence and each character that TO\n"
    "              cannot encode by the substitute and go on, instead of stopping\n"
    "              at the first one with an error\n"
    "  -s BYTE     the substitute for -c: one ASCII character, or a value below\n"
    "              0x80 such as 0x1A (default '?', U+FFFD for UTF-8 output)\n"
    "  -o OUTFILE  write to OUTFILE instead of standard output; a file is replaced\n"
    "              only when everything was converted, so it may be an input\n"
    "  -l          list the encodings and their names\n"
    "Exit status: 0 converted, 1 invalid or unconvertible input (without -c)\n"
    "or a read or write failure, "
    "2 bad usage or an unknown encoding.\n";

namespace {

constexpr char kSeeHelp[] = " (see 'cjkconv --help')";

bool parse_byte_value(std::string_view text, unsigned& value) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '0') {
        base = 8;
        text.remove_prefix(1);
    }
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    return error == std::errc{} && stop == end && value <= 0xFF;
}

// Reads one option with a value, either attached (-fbig5) or the next
// argument (-f big5); returns false when the value is missing.
bool take_value(std::string_view arg, int argc, const char* const* argv, int& index,
                std::string_view& value) {
    if (arg.size() > 2) {
        value = arg.substr(2);
        return true;
    }
    if (index + 1 >= argc)
        return false;
    value = argv[++index];
    return true;
}

std::string unknown_encoding(std::string_view name) {
    return "unknown encoding '" + std::string(name) + "' (run 'cjkconv -l' for the list)";
}

// A byte from 0x80 up could join the bytes around it: a lead or trail byte
// of a legacy encoding, and no UTF-8 character by itself.
std::string substitute_refused(char byte, const EncodingName& to) {
    char value[8];
    std::snprintf(value, sizeof value, "0x%02X", static_cast<unsigned char>(byte));
    const std::string why = to.is_utf8
                                ? "it is not UTF-8 by itself"
                                : "it could join the bytes around it into a " +
                                      std::string(to.name) + " character";
    return "-s " + std::string(value) + " is refused: " + why +
           "; the substitute must be ASCII (below 0x80)";
}

} // namespace

bool parse_substitute(std::string_view text, char& byte) {
    if (text.size() == 1) {
        byte = text[0];
        return true;
    }
    unsigned value = 0;
    if (!parse_byte_value(text, value))
        return false;
    byte = static_cast<char>(value);
    return true;
}

ParsedCommandLine parse_command_line(int argc, const char* const* argv) {
    ParsedCommandLine result;
    Options& options = result.options;
    std::string_view from_name = "utf-8", to_name = "utf-8";
    bool only_files = false;

    for (int index = 1; index < argc; ++index) {
        const std::string_view arg = argv[index];
        if (only_files || arg.size() < 2 || arg[0] != '-') {
            options.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            only_files = true;
        } else if (arg == "--help") {
            options.action = Action::show_help;
        } else if (arg == "--version") {
            options.action = Action::show_version;
        } else if (arg == "-l" || arg == "--list") {
            options.action = Action::list_encodings;
        } else if (arg == "-c") {
            options.substitute_invalid = true;
        } else if (arg[1] == 'f' || arg[1] == 't' || arg[1] == 's' || arg[1] == 'o') {
            std::string_view value;
            if (!take_value(arg, argc, argv, index, value) || value.empty()) {
                result.error = "option -" + std::string(1, arg[1]) + " needs a value" + kSeeHelp;
                return result;
            }
            switch (arg[1]) {
            case 'f': from_name = value; break;
            case 't': to_name = value; break;
            case 'o': options.output = value; break;
            default:
                char byte = 0;
                if (!parse_substitute(value, byte)) {
                    result.error = "-s needs one character or a byte value from 0 to 255, not '" +
                                   std::string(value) + "'";
                    return result;
                }
                options.substitute = byte;
            }
        } else {
            result.error = "unknown option '" + std::string(arg) + "'" + kSeeHelp;
            return result;
        }
    }

    if (options.action != Action::convert)
        return result;
    options.from = find_encoding(from_name);
    if (!options.from) {
        result.error = unknown_encoding(from_name);
        return result;
    }
    options.to = find_encoding(to_name);
    if (!options.to) {
        result.error = unknown_encoding(to_name);
        return result;
    }
    if (options.substitute && static_cast<unsigned char>(*options.substitute) >= 0x80)
        result.error = substitute_refused(*options.substitute, *options.to);
    return result;
}

std::string replacement_text(const Options& options) {
    if (options.substitute)
        return std::string(1, *options.substitute);
    return options.to->is_utf8 ? "\xEF\xBF\xBD" : "?";
}

} // namespace cjkconv
