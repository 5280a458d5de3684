/*
 * Turns the command line into a ParsedCommandLine in two passes. The first walks the arguments,
 * looks each option up in one table and hands it to Parser::apply, which notes encoding names only
 * as text. The second, after the last argument, resolves those names and checks options against
 * each other, so the order of options on the line does not matter for these checks. A failure
 * travels back as text in the result's error, and nothing is printed here. The stored views point
 * into argv, which must therefore outlive the result.
 */
#include "options.h"

#include <charconv>
#include <cstdio>

namespace cjkconv {

// The defaults stated here are set elsewhere: utf-8 in Parser, '?' and U+FFFD in
// replacement_text(). Change them together.
const char kUsage[] =
    "usage: cjkconv [-c] [-s] [-v] [-f FROM] [-t TO[//IGNORE]] [-o OUTFILE] [FILE...]\n"
    "       cjkconv --detect [FILE...]\n"
    "       cjkconv -l | --help | --version\n"
    "Converts FILEs (standard input when none, or for -) from encoding FROM to\n"
    "encoding TO and writes them one after another to OUTFILE or standard output.\n"
    "  -f, --from-code=FROM  encoding of the input (default utf-8); 'auto' detects\n"
    "                        each input's encoding from its first 64 KiB and stops\n"
    "                        when it cannot tell\n"
    "  -t, --to-code=TO      encoding of the output (default utf-8); TO//IGNORE\n"
    "                        means -c\n"
    "  -c                    replace each invalid byte sequence and each character\n"
    "                        that TO cannot encode by the substitute and go on,\n"
    "                        instead of stopping at the first one with an error\n"
    "  --substitute=CHAR     the substitute for -c (which it needs): one ASCII\n"
    "                        character, or a byte value below 0x80 written 0xNN\n"
    "                        such as 0x1A\n"
    "                        (default '?', U+FFFD for UTF-8 output)\n"
    "  -s, --silent          no warnings and no count of replacements\n"
    "  -v, --verbose         with -f auto, say which encoding each input is read as\n"
    "  -o, --output=OUTFILE  write to OUTFILE instead of standard output ('-'); a\n"
    "                        file is replaced only when everything was converted,\n"
    "                        so it may be an input\n"
    "  --detect              convert nothing: print 'FILE: ENCODING' for each input,\n"
    "                        or 'FILE: unknown (big5 or uhc)' with the candidates\n"
    "                        when the first 64 KiB do not tell\n"
    "  -l, --list            list the encodings and their names\n"
    "  -?, --help            show this help\n"
    "  -V, --version         show the version\n"
    "Encodings (any case): gb2312 (euc-cn), hz, big5 (cp950), uhc (cp949),\n"
    "euc-kr, utf-8; 'cjkconv -l' lists every name.\n"
    "Exit status: 0 converted, 1 invalid or unconvertible input (without -c),\n"
    "an encoding that could not be detected, or a read or write failure, 2 bad\n"
    "usage or an unknown encoding.\n";

namespace {

constexpr char kSeeHelp[] = " (see 'cjkconv --help')";

enum class OptionId { from_code, to_code, output, substitute_invalid, silent, verbose, list, help,
                      version, substitute, detect };

// A row needs at least one of the two names. takes_value decides whether the parser consumes the
// rest of the argument, or the next one, as the option's value.
struct OptionSpec {
    char short_name;             // 0: long form only
    std::string_view long_name;  // empty: short form only
    bool takes_value;
    OptionId id;
};

// iconv's options, and the substitute that iconv does not have.  A new
// option is one row here and one case in apply().
constexpr OptionSpec kOptionSpecs[] = {
    {'f', "from-code", true, OptionId::from_code},
    {'t', "to-code", true, OptionId::to_code},
    {'o', "output", true, OptionId::output},
    {'c', "", false, OptionId::substitute_invalid},
    {'s', "silent", false, OptionId::silent},
    {'v', "verbose", false, OptionId::verbose},
    {'l', "list", false, OptionId::list},
    {'?', "help", false, OptionId::help},
    {'V', "version", false, OptionId::version},
    {0, "substitute", true, OptionId::substitute},
    {0, "detect", false, OptionId::detect},
};

const OptionSpec* find_short(char name) {
    for (const OptionSpec& spec : kOptionSpecs)
        if (spec.short_name != 0 && spec.short_name == name)
            return &spec;
    return nullptr;
}

// The option that `name` spells out or begins uniquely.
const OptionSpec* find_long(std::string_view name, std::string& error) {
    // Prefixes are counted over the whole table: "verb" fits only verbose, while "ver" fits
    // verbose and version and is refused with both listed.
    const OptionSpec* found = nullptr;
    std::string candidates;
    int matches = 0;
    for (const OptionSpec& spec : kOptionSpecs) {
        // Without the test for an empty long name, "--=x", whose name part is empty, would equal
        // the row of -c and be taken for it.
        if (spec.long_name.empty() || !spec.long_name.starts_with(name))
            continue;
        // An exact name wins at once, even if a longer option should also begin with it.
        if (spec.long_name == name)
            return &spec;
        found = &spec;
        candidates += (matches++ ? ", --" : "--") + std::string(spec.long_name);
    }
    if (matches == 1)
        return found;
    error = matches == 0 ? "unknown option '--" + std::string(name) + "'" + kSeeHelp
                         : "option '--" + std::string(name) + "' is ambiguous (" + candidates + ")";
    return nullptr;
}

// Names the option in the form the user typed. That form exists in the spec, because the lookup
// that found the row matched on it.
std::string shown_name(const OptionSpec& spec, bool as_long) {
    return as_long ? "--" + std::string(spec.long_name) : "-" + std::string(1, spec.short_name);
}

// A byte from 0x80 up could join the bytes around it: a lead or trail byte
// of a legacy encoding, and no UTF-8 character by itself.
std::string substitute_refused(char byte, const EncodingName& to) {
    // Holds "0xFF" and its terminator with room to spare. The cast below keeps a negative char
    // from being widened to eight hex digits.
    char value[8];
    std::snprintf(value, sizeof value, "0x%02X", static_cast<unsigned char>(byte));
    const std::string why = to.is_utf8
                                ? "it is not UTF-8 by itself"
                                : "it could join the bytes around it into a " +
                                      std::string(to.name) + " character";
    return "--substitute=" + std::string(value) + " is refused: " + why +
           "; the substitute must be ASCII (below 0x80)";
}

// Changes ASCII letters only and ignores the locale, so bytes from 0x80 up pass through unaltered.
char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = upper_ascii(c);
    return result;
}

// An encoding as -f or -t names it.  After the name, iconv's suffixes:
// "//" alone, and for the target "//IGNORE", which means -c.  "//TRANSLIT"
// asks for approximations (an 'e' for an 'é'), which cjkconv never makes.
const EncodingName* resolve_encoding(std::string_view text, bool is_target, Options& options,
                                     std::string& error) {
    // Without "//" the cut is npos: the name is then the whole text and the loop does not run.
    const std::size_t cut = text.find("//");
    const std::string_view name = text.substr(0, cut);
    // Each round takes the text between one "//" and the next. For "big5//IGNORE//", cut is 4 and
    // next is 12, which gives "IGNORE"; the second round starts at 12, gives an empty suffix and
    // is skipped.
    for (std::size_t at = cut; at != std::string_view::npos;) {
        const std::size_t next = text.find("//", at + 2);
        const std::string suffix =
            upper(text.substr(at + 2, next == text.npos ? text.npos : next - at - 2));
        at = next;
        if (suffix.empty())
            continue;
        if (suffix == "TRANSLIT") {
            error = "//TRANSLIT is not supported: cjkconv does not transliterate; -c or //IGNORE "
                    "replaces what cannot be converted by a substitute";
            return nullptr;
        }
        if (suffix != "IGNORE") {
            error = "unknown suffix '//" + suffix + "' in '" + std::string(text) +
                    "' (cjkconv understands //IGNORE)";
            return nullptr;
        }
        if (!is_target) {
            error = "//IGNORE belongs to the output encoding (-t " + std::string(name) +
                    "//IGNORE), not to -f";
            return nullptr;
        }
        // Set while the target is resolved, so the check that --substitute has its -c must come
        // after that.
        options.substitute_invalid = true;
    }
    // "auto" is no encoding: the input's own is detected, input by input.
    if (upper(name) == "AUTO") {
        if (is_target)
            error = "-t auto is not possible: cjkconv detects the encoding of its input "
                    "(-f auto), the output's must be named";
        else
            options.detect_from = true;
        // Null here has two meanings: for the source it comes without an error and with
        // detect_from set, for the target it comes with an error. The caller has to look at
        // detect_from to tell them apart.
        return nullptr;
    }
    const EncodingLookup found = find_encoding(name);
    if (found.encoding)
        return found.encoding;
    // A refusal is the lookup's own reason for turning a name down, and is passed on in place of
    // the generic message.
    if (!found.refusal.empty())
        error = "encoding '" + std::string(name) +
                "' is not supported: " + std::string(found.refusal);
    else
        error = "unknown encoding '" + std::string(name) + "' (run 'cjkconv -l' for the list)";
    return nullptr;
}

// State of the first pass. The encoding names stay text until all arguments are read, so a
// repeated -f or -t simply overrides the earlier one, which is never looked up.
struct Parser {
    ParsedCommandLine result;
    std::string_view from_name = "utf-8", to_name = "utf-8";

    // False with the error set when the value is not acceptable.
    bool apply(const OptionSpec& spec, bool as_long, std::string_view value) {
        Options& options = result.options;
        // Catches "--output=", an explicitly empty argument and a value missing at the end of the
        // line alike, since both callers pass an empty view when no argument is left.
        if (spec.takes_value && value.empty()) {
            result.error = "option " + shown_name(spec, as_long) + " needs a value" + kSeeHelp;
            return false;
        }
        switch (spec.id) {
        case OptionId::from_code: from_name = value; break;
        case OptionId::to_code: to_name = value; break;
        case OptionId::output: options.output = value; break;
        case OptionId::substitute_invalid: options.substitute_invalid = true; break;
        case OptionId::silent: options.silent = true; break;
        case OptionId::verbose: options.verbose = true; break;
        // The options that choose an action overwrite each other, so the last one on the line
        // wins: "--detect --help" shows the help.
        case OptionId::detect: options.action = Action::detect; break;
        case OptionId::list: options.action = Action::list_encodings; break;
        case OptionId::help: options.action = Action::show_help; break;
        case OptionId::version: options.action = Action::show_version; break;
        case OptionId::substitute: {
            char byte = 0;
            // A byte from 0x80 up is accepted for now; its refusal names the target encoding,
            // which is not yet known.
            if (!parse_substitute(value, byte)) {
                result.error = "--substitute needs one character or a byte value written 0xNN, "
                               "not '" + std::string(value) + "'";
                return false;
            }
            options.substitute = byte;
            break;
        }
        }
        return true;
    }

    // "--name", "--name=value" or "--name value".
    bool long_option(std::string_view arg, int argc, const char* const* argv, int& index) {
        // The first '=' ends the name, so a value may contain more of them. In "--from=big5"
        // equals is 6: the name is the 4 characters from 2, the value starts at 7.
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(2, equals == arg.npos ? arg.npos : equals - 2);
        const OptionSpec* spec = find_long(name, result.error);
        if (!spec)
            return false;
        if (!spec->takes_value) {
            if (equals != arg.npos) {
                result.error = "option --" + std::string(spec->long_name) + " takes no value";
                return false;
            }
            return apply(*spec, true, {});
        }
        if (equals != arg.npos)
            return apply(*spec, true, arg.substr(equals + 1));
        // The next argument is the value even if it begins with '-', as in "--output -". Advancing
        // index, a reference to the caller's loop counter, keeps it from being read again as a
        // file or option.
        return apply(*spec, true, index + 1 < argc ? std::string_view(argv[++index]) : "");
    }

    // "-c", "-cs", "-fbig5", "-cf big5": flags, then perhaps one option
    // whose value is the rest of the argument or the next one.
    bool short_options(std::string_view arg, int argc, const char* const* argv, int& index) {
        // In "-cf big5", 'c' is applied as a flag and the loop goes on; 'f' ends the argument, so
        // its value is "big5" from the next one. An option with a value always leaves the loop, as
        // nothing after it can be a flag.
        for (std::size_t at = 1; at < arg.size(); ++at) {
            const OptionSpec* spec = find_short(arg[at]);
            if (!spec) {
                result.error = "unknown option '-" + std::string(1, arg[at]) + "'" + kSeeHelp;
                return false;
            }
            if (!spec->takes_value) {
                if (!apply(*spec, false, {}))
                    return false;
                continue;
            }
            if (at + 1 < arg.size())
                return apply(*spec, false, arg.substr(at + 1));
            return apply(*spec, false, index + 1 < argc ? std::string_view(argv[++index]) : "");
        }
        return true;
    }
};

} // namespace

bool parse_substitute(std::string_view text, char& byte) {
    if (text.size() == 1) {
        byte = text[0];
        return true;
    }
    // Leaves room for one or two hex digits after "0x", so the value cannot exceed 0xFF and fits a
    // byte.
    if (text.size() < 3 || text.size() > 4 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return false;
    unsigned value = 0;
    const char* end = text.data() + text.size();
    // Starts after the prefix, which from_chars does not accept in base 16. It stops at the first
    // character that is no digit, so "0x1G" is caught by comparing stop with end.
    const auto [stop, error] = std::from_chars(text.data() + 2, end, value, 16);
    if (error != std::errc{} || stop != end)
        return false;
    byte = static_cast<char>(value);
    return true;
}

ParsedCommandLine parse_command_line(int argc, const char* const* argv) {
    Parser parser;
    Options& options = parser.result.options;
    bool only_files = false;

    for (int index = 1; index < argc; ++index) {
        const std::string_view arg = argv[index];
        // A lone "-" and an empty argument are too short to be options and count as inputs.
        if (only_files || arg.size() < 2 || arg[0] != '-') {
            options.inputs.push_back(arg);
        } else if (arg == "--") {
            only_files = true;
        } else if (arg[1] == '-' ? !parser.long_option(arg, argc, argv, index)
                                 : !parser.short_options(arg, argc, argv, index)) {
            // The first bad option ends the parse, with from and to still null.
            return parser.result;
        }
    }

    std::string& error = parser.result.error;
    // "-o -" is standard output, as it is for iconv.
    if (options.output == "-")
        options.output = {};
    // Comes after "-" was cleared, so "--detect -o -" is accepted.
    if (options.action == Action::detect && !options.output.empty())
        error = "--detect prints its answers on standard output; -o has no place with it";
    // Other actions need no encodings, so a wrong -f or -t goes unreported with them and both
    // pointers stay null.
    if (options.action != Action::convert)
        return parser.result;
    options.from = resolve_encoding(parser.from_name, false, options, error);
    if (!options.from && !options.detect_from)
        return parser.result;
    options.to = resolve_encoding(parser.to_name, true, options, error);
    if (!options.to)
        return parser.result;
    // Tests whether a substitute was given, not its value, so 0x00 counts as one.
    if (options.substitute && !options.substitute_invalid)
        error = "--substitute is what -c writes: it needs -c (or -t " +
                std::string(parser.to_name.substr(0, parser.to_name.find("//"))) + "//IGNORE)";
    else if (options.substitute && static_cast<unsigned char>(*options.substitute) >= 0x80)
        error = substitute_refused(*options.substitute, *options.to);
    return parser.result;
}

// Needs options.to when no substitute was given, so call it only after a conversion was parsed
// without error.
std::string replacement_text(const Options& options) {
    if (options.substitute)
        return std::string(1, *options.substitute);
    return options.to->is_utf8 ? "\xEF\xBF\xBD" : "?";
}

} // namespace cjkconv
