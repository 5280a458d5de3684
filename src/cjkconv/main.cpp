// cjkconv: converts files between GB 2312 (plain and HZ), Big5, Unified
// Hangul Code (and EUC-KR) and UTF-8 through libcjkcodeshims, with iconv's
// command line.
#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "diagnostics.h"
#include "encodings.h"
#include "io.h"
#include "options.h"
#include "output_file.h"
#include "pipeline.h"
#include "replacement.h"

namespace {

using namespace cjkconv;

constexpr int kExitConverted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Each encoding with all its names, then what it is.
void list_encodings() {
    for (const EncodingName& encoding : known_encodings()) {
        std::string names(encoding.name);
        for (std::string_view alias : encoding.aliases)
            names.append(", ").append(alias);
        std::printf("%s\n    %.*s\n", names.c_str(), static_cast<int>(encoding.description.size()),
                    encoding.description.data());
    }
}

// Standard output is checked to its end: a full disk or a closed pipe
// must not pass for success.
int close_standard_output(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || ::close(STDOUT_FILENO) != 0) {
        report(describe_error("standard output", errno));
        return kExitFailed;
    }
    return status;
}

struct Run {
    bool failed = false;   // some input could not be read, or an output failed
    bool stopped = false;  // bad input or a write failure ends the run
};

// Converts one input, a text of its own, onto `output`.
void convert_input(const Options& options, std::string_view name, Replacement& replacement,
                   FdSink& output, std::string_view output_name, std::span<char> read_buffer,
                   Run& run) {
    const bool is_stdin = name == "-";
    const std::string_view shown = is_stdin ? "standard input" : name;
    const std::string path(name);
    const int fd = is_stdin ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        report(describe_error(shown, errno));
        run.failed = true;
        return;
    }
    const auto pipeline = std::make_unique<Pipeline>(*options.from, *options.to, replacement, output);
    const ReadResult result = convert_fd(fd, read_buffer, pipeline->input());
    const int read_error = errno;
    if (!is_stdin)
        ::close(fd);
    if (result.read_failed) {
        report(describe_error(shown, read_error));
        run.failed = true;
        return;
    }
    switch (result.status.kind) {
    case StreamStatus::Kind::ok:
        return;
    case StreamStatus::Kind::write_failed:
        report(describe_error(output_name, result.status.error));
        break;
    default:
        // Keep what was converted before the bad input, ended as it must be.
        if (StreamStatus ended = pipeline->stopped(); !ended.ok())
            report(describe_error(output_name, ended.error));
        else if (StreamStatus flushed = output.flush(); !flushed.ok())
            report(describe_error(output_name, flushed.error));
        report(describe_stop(result.status, *options.from, *options.to, shown));
    }
    run.failed = run.stopped = true;
}

int convert(const Options& options) {
    OutputFile file;
    const std::string_view output_name = options.output.empty() ? "standard output" : options.output;
    const bool target_existed =
        !options.output.empty() && ::access(std::string(options.output).c_str(), F_OK) == 0;
    const std::string unchanged =
        "cjkconv: " + left_unchanged(options.output, target_existed) + "\n";
    if (!options.output.empty() && !file.open(options.output, unchanged)) {
        report(describe_error(options.output, errno));
        return kExitFailed;
    }
    const int output_fd = options.output.empty() ? STDOUT_FILENO : file.fd();

    Replacement replacement = options.substitute_invalid ? Replacement(replacement_text(options))
                                                         : Replacement();
    std::array<char, kBufferSize> output_buffer, read_buffer;
    FdSink output(output_fd, output_buffer);
    const std::string_view standard_input = "-";
    const std::span<const std::string_view> inputs =
        options.inputs.empty() ? std::span(&standard_input, 1) : std::span(options.inputs);
    Run run;
    for (std::string_view name : inputs) {
        convert_input(options, name, replacement, output, output_name, read_buffer, run);
        if (run.stopped)
            break;
    }
    if (!run.stopped) {
        if (StreamStatus flushed = output.flush(); !flushed.ok()) {
            report(describe_error(output_name, flushed.error));
            run.failed = true;
        }
    }

    if (!options.output.empty()) {
        const bool replaces = file.replaces();
        if (!run.failed && !file.commit()) {
            report(describe_error(options.output, errno));
            run.failed = true;
        }
        if (run.failed) {
            file.discard();
            if (replaces)
                report(left_unchanged(options.output, target_existed));
        }
    }
    if (replacement.count() > 0 && !options.silent)
        report(replaced_count(replacement.count(), replacement.text()));
    const int status = run.failed ? kExitFailed : kExitConverted;
    return options.output.empty() ? close_standard_output(status) : status;
}

} // namespace

int main(int argc, char** argv) {
    const ParsedCommandLine parsed = parse_command_line(argc, argv);
    if (!parsed.error.empty()) {
        report(parsed.error);
        return kExitUsage;
    }
    const Options& options = parsed.options;
    switch (options.action) {
    case Action::show_help:
        std::fputs(kUsage, stdout);
        return close_standard_output(kExitConverted);
    case Action::show_version:
        std::puts("cjkconv " CJKCONV_VERSION " (libcjkcodeshims)");
        return close_standard_output(kExitConverted);
    case Action::list_encodings:
        list_encodings();
        return close_standard_output(kExitConverted);
    case Action::convert:
        break;
    }
    return convert(options);
}
