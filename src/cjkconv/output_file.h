// The file that -o names.  A regular file (or one that does not exist yet)
// is replaced only by a complete result: cjkconv writes a new file in the
// same folder, unnamed where the file system allows it, gives it the
// target's identity and puts it in the target's place at the end, so the
// target may also be an input.  The names of open descriptors (/dev/stdout,
// /dev/fd/N, /proc/PID/fd/N) and what is not a regular file (a terminal, a
// pipe, a device) are written directly.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace cjkconv {

// An input that is a regular file, by the name that the user gave it.
struct InputFile {
    std::string_view name;
    struct stat status;
};

// The input that the regular file open on `fd` is, if any.
const InputFile* input_written_over(int fd, std::span<const InputFile> inputs);

// Said when output written directly is the input `input`.
std::string written_over_input(std::string_view output, std::string_view input);

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Opens the output for `name`.  Returns an empty string, or why it
    // cannot (a line without the program's name, ending in `unchanged`
    // where the target is kept), in which case nothing was written.
    // While a new file exists, SIGINT, SIGTERM and SIGHUP write
    // "cjkconv: `unchanged`" to standard error before they end the
    // program (see cleanup_signals.h).
    std::string open(std::string_view name, std::span<const InputFile> inputs,
                     std::string_view unchanged);
    int fd() const { return fd_; }
    // Whether the target is replaced at the end rather than written.
    bool replaces() const { return replaces_; }
    // The standard descriptor (0 to 2) that the name stands for, or -1.
    int standard_descriptor() const { return standard_descriptor_; }

    // Everything is written: the new file takes the target's place.  False
    // with errno set when that fails, and the target is left as it was.
    bool commit();
    // Something failed: the new file goes, the target stays as it was.
    void discard();

private:
    std::string open_direct(std::string_view name, std::span<const InputFile> inputs,
                            int own_descriptor);
    std::string open_new_file(std::string_view name, std::string_view unchanged);
    // Names the unnamed new file in the target's folder, in `name`.
    bool link_unnamed(std::string& name);

    int fd_ = -1;
    int standard_descriptor_ = -1;
    bool replaces_ = false;
    bool existed_ = false;
    struct stat original_ {};  // the target replaced, when it existed
    std::string target_;       // the file replaced: the end of any symbolic links
    std::string temporary_;    // the named new file; empty when it has no name
};

} // namespace cjkconv
