// Descriptors 0, 1 and 2 at start.  One that is closed is opened on
// /dev/null, so that no file the program opens later can take its number
// (a new file read as standard input, a message written into the output);
// reading or writing it through its standard name is still an error.
#pragma once

namespace cjkconv {

class StandardDescriptors {
public:
    // Opens /dev/null on each of 0, 1 and 2 that is closed.  False when
    // that cannot be done: the program must not go on.
    bool secure();
    // Whether `fd` (0, 1 or 2) was closed when the program started.
    bool was_closed(int fd) const { return fd >= 0 && fd < 3 && (closed_ & (1u << fd)) != 0; }

private:
    unsigned closed_ = 0;
};

} // namespace cjkconv
