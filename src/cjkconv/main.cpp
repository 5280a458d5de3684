// cjkconv: converts files between GB 2312 (with HZ), Big5, Unified Hangul
// Code and UTF-8 through libcjkcodeshims, in the manner of iconv.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "encodings.h"
#include "io.h"
#include "options.h"
#include "pipeline.h"

namespace {

using namespace cjkconv;

constexpr int kExitConverted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void list_encodings() {
    for (const EncodingName& encoding : known_encodings()) {
        std::string names(encoding.name);
        for (std::string_view alias : encoding.aliases)
            if (!alias.empty())
                names.append(", ").append(alias);
        std::printf("%-18s %.*s\n", names.c_str(), static_cast<int>(encoding.description.size()),
                    encoding.description.data());
    }
}

int fail(std::string_view what, int error) {
    std::fprintf(stderr, "cjkconv: %.*s: %s\n", static_cast<int>(what.size()), what.data(),
                 std::strerror(error));
    return kExitFailed;
}

// Converts every input in turn; each file is a text of its own.
int convert_inputs(const Options& options, int output_fd, std::string_view output_name) {
    FdSink output(output_fd);
    static_assert(sizeof(Pipeline) < 1024 * 1024, "the pipeline lives on the stack");
    Pipeline pipeline(*options.from, *options.to, options.substitute, options.substitute_invalid,
                      output);
    std::array<char, kBufferSize> read_buffer;

    const std::string_view standard_input = "-";
    const std::span<const std::string_view> inputs =
        options.inputs.empty() ? std::span(&standard_input, 1) : std::span(options.inputs);
    for (std::string_view name : inputs) {
        const bool is_stdin = name == "-";
        const std::string path(name);
        const int fd = is_stdin ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY);
        if (fd < 0)
            return fail(name, errno);
        const ReadResult result = convert_fd(fd, read_buffer, pipeline.input());
        const int read_error = errno;
        if (!is_stdin)
            ::close(fd);
        if (result.read_failed)
            return fail(is_stdin ? "standard input" : name, read_error);
        switch (result.status.kind) {
        case StreamStatus::Kind::ok:
            break;
        case StreamStatus::Kind::invalid_utf8:
            std::fprintf(stderr, "cjkconv: invalid UTF-8 byte 0x%02x at offset %llu\n",
                         result.status.byte,
                         static_cast<unsigned long long>(result.status.offset));
            return kExitFailed;
        case StreamStatus::Kind::write_failed:
            return fail(output_name, result.status.error);
        }
    }
    return kExitConverted;
}

} // namespace

int main(int argc, char** argv) {
    const ParsedCommandLine parsed = parse_command_line(argc, argv);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "cjkconv: %s\n", parsed.error.c_str());
        return kExitUsage;
    }
    const Options& options = parsed.options;
    switch (options.action) {
    case Action::show_help:
        std::fputs(kUsage, stdout);
        return kExitConverted;
    case Action::show_version:
        std::puts("cjkconv " CJKCONV_VERSION " (libcjkcodeshims)");
        return kExitConverted;
    case Action::list_encodings:
        list_encodings();
        return kExitConverted;
    case Action::convert:
        break;
    }

    if (options.output.empty())
        return convert_inputs(options, STDOUT_FILENO, "standard output");
    const std::string path(options.output);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0)
        return fail(options.output, errno);
    const int status = convert_inputs(options, fd, options.output);
    if (::close(fd) != 0 && status == kExitConverted)
        return fail(options.output, errno);
    return status;
}
