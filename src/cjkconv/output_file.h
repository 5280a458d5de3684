// The file that -o names.  A regular file (or one that does not exist yet)
// is replaced only by a complete result: cjkconv writes a new file in the
// same folder and renames it over the target at the end, so the target may
// also be an input.  Anything else (a terminal, a pipe, a device) is
// written directly.
#pragma once

#include <string>
#include <string_view>

namespace cjkconv {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Opens the output for `name`; false with errno set when it cannot.
    // While a new file exists, SIGINT, SIGTERM and SIGHUP remove it and
    // write `interrupted_message` to standard error before they end the
    // program.
    bool open(std::string_view name, std::string_view interrupted_message);
    int fd() const { return fd_; }
    // Whether the target is replaced at the end rather than written.
    bool replaces() const { return !temporary_.empty(); }
    // Whether the target existed before.
    bool existed() const { return existed_; }

    // Everything is written: the new file takes the target's place.  False
    // with errno set when that fails, and the target is left as it was.
    bool commit();
    // Something failed: the new file goes, the target stays as it was.
    void discard();

private:
    int fd_ = -1;
    std::string target_;     // the file replaced: the end of any symbolic links
    std::string temporary_;  // the new file; empty when writing directly
    bool existed_ = false;
};

} // namespace cjkconv
