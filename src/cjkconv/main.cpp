// cjkconv: converts files between GB 2312 (plain and HZ), Big5, Unified
// Hangul Code (and EUC-KR) and UTF-8 through libcjkcodeshims, with iconv's
// command line; tells which of them a text is in (--detect, -f auto).
#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "detect_input.h"
#include "diagnostics.h"
#include "encodings.h"
#include "io.h"
#include "options.h"
#include "output_file.h"
#include "pipeline.h"
#include "replacement.h"
#include "standard_descriptors.h"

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

StandardDescriptors g_standard;

// Standard output is checked to its end: a full disk or a closed pipe
// must not pass for success, and neither must a descriptor that was
// closed at start (now /dev/null).
int close_standard_output(int status) {
    if (g_standard.was_closed(STDOUT_FILENO)) {
        report(describe_error("standard output", EBADF));
        return kExitFailed;
    }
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

constexpr std::string_view kStandardInput = "-";

// The inputs named on the command line; standard input when none is.
std::span<const std::string_view> inputs_of(const Options& options) {
    return options.inputs.empty() ? std::span(&kStandardInput, 1) : std::span(options.inputs);
}

std::string_view shown_input(std::string_view name) {
    return name == kStandardInput ? "standard input" : name;
}

// An input opened for reading, closed at the end of its scope (standard
// input stays open).  A standard input that was closed at start cannot
// be read: it is not the /dev/null that now holds its place.
class Input {
public:
    explicit Input(std::string_view name)
        : is_stdin_(name == kStandardInput), shown_(shown_input(name)),
          fd_(is_stdin_ ? (g_standard.was_closed(STDIN_FILENO) ? -1 : STDIN_FILENO)
                        : ::open(std::string(name).c_str(), O_RDONLY | O_CLOEXEC)),
          error_(fd_ >= 0 ? 0 : is_stdin_ ? EBADF : errno) {}
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input() {
        if (!is_stdin_ && fd_ >= 0)
            ::close(fd_);
    }
    int fd() const { return fd_; }
    // Why it could not be opened.
    int error() const { return error_; }
    // The input's name in messages.
    std::string_view shown() const { return shown_; }

private:
    bool is_stdin_;
    std::string_view shown_;
    int fd_;
    int error_;
};

// The inputs that are regular files: output written directly must not be
// one of them.
std::vector<InputFile> regular_inputs(const Options& options) {
    std::vector<InputFile> files;
    for (std::string_view name : inputs_of(options)) {
        InputFile file{shown_input(name), {}};
        const bool found = name == kStandardInput
                               ? !g_standard.was_closed(STDIN_FILENO) &&
                                     ::fstat(STDIN_FILENO, &file.status) == 0
                               : ::stat(std::string(name).c_str(), &file.status) == 0;
        if (found && S_ISREG(file.status.st_mode))
            files.push_back(file);
    }
    return files;
}

static_assert(kBufferSize >= kDetectWindow, "the read buffer holds what detection reads");

// Converts one input, a text of its own, onto `output`.  With -f auto its
// encoding is detected first, from bytes that then go into the conversion.
void convert_input(const Options& options, std::string_view name, Replacement& replacement,
                   FdSink& output, std::string_view output_name, std::span<char> read_buffer,
                   Run& run) {
    const Input input(name);
    const std::string_view shown = input.shown();
    if (input.fd() < 0) {
        report(describe_error(shown, input.error()));
        run.failed = true;
        return;
    }
    const EncodingName* from = options.from;
    InputDetection detected;
    if (options.detect_from) {
        detected = detect_input(input.fd(), read_buffer);
        if (detected.read_failed) {
            report(describe_error(shown, errno));
            run.failed = true;
            return;
        }
        const Detection& detection = detected.detection;
        if (detection.verdict != Detection::Verdict::decided) {
            report(undetected(shown, describe(detection)));
            run.failed = run.stopped = true;
            return;
        }
        from = &encoding_named(detection.encoding);
        if (options.verbose)
            report(std::string(shown) + ": detected " + std::string(from->name));
    }
    const auto pipeline = std::make_unique<Pipeline>(*from, *options.to, replacement, output);
    const ReadResult result =
        convert_fd(input.fd(), read_buffer, pipeline->input(), detected.held, detected.at_end);
    if (result.read_failed) {
        report(describe_error(shown, errno));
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
        report(describe_stop(result.status, *from, *options.to, shown));
    }
    run.failed = run.stopped = true;
}

// --detect: one line "FILE: ENCODING" per input.  An input that cannot be
// read is reported and the others are examined; status 1 when any could
// not be read or its encoding not told.
int detect(const Options& options) {
    std::array<char, kDetectWindow> buffer;
    bool failed = false;
    for (std::string_view name : inputs_of(options)) {
        const Input input(name);
        const InputDetection detected =
            input.fd() < 0 ? InputDetection{} : detect_input(input.fd(), buffer);
        if (input.fd() < 0 || detected.read_failed) {
            report(describe_error(input.shown(), input.fd() < 0 ? input.error() : errno));
            failed = true;
            continue;
        }
        const std::string answer = describe(detected.detection);
        std::printf("%.*s: %s\n", static_cast<int>(name.size()), name.data(), answer.c_str());
        failed |= detected.detection.verdict != Detection::Verdict::decided;
    }
    return close_standard_output(failed ? kExitFailed : kExitConverted);
}

int convert(const Options& options) {
    const std::vector<InputFile> inputs = regular_inputs(options);
    OutputFile file;
    const bool to_file = !options.output.empty();
    const std::string_view output_name = to_file ? options.output : "standard output";
    const bool target_existed =
        to_file && ::access(std::string(options.output).c_str(), F_OK) == 0;
    if (to_file) {
        const std::string why =
            file.open(options.output, inputs, left_unchanged(options.output, target_existed));
        if (!why.empty()) {
            report(why);
            return kExitFailed;
        }
    } else if (const InputFile* input = input_written_over(STDOUT_FILENO, inputs)) {
        report(written_over_input(output_name, input->name));
        return kExitFailed;
    }
    if (g_standard.was_closed(to_file ? file.standard_descriptor() : STDOUT_FILENO)) {
        report(describe_error(output_name, EBADF));
        return kExitFailed;
    }
    const int output_fd = to_file ? file.fd() : STDOUT_FILENO;

    Replacement replacement = options.substitute_invalid ? Replacement(replacement_text(options))
                                                         : Replacement();
    std::array<char, kBufferSize> output_buffer, read_buffer;
    FdSink output(output_fd, output_buffer);
    Run run;
    for (std::string_view name : inputs_of(options)) {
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
    if (!g_standard.secure())
        return kExitFailed;  // /dev/null cannot be opened: nothing is safe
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
    case Action::detect:
        return detect(options);
    case Action::convert:
        break;
    }
    return convert(options);
}
