// What SIGINT, SIGTERM and SIGHUP do while -o writes a new file: a new file
// that has a name goes, a message says that the target was left as it was,
// and the signal then ends the program as it would have.  A signal that
// was ignored when the program started (nohup, a background job) stays
// ignored.
#pragma once

#include <csignal>
#include <string_view>

namespace cjkconv {

// Installs the handlers with the message that they write (a whole line).
// False, with nothing installed, when the message is too long to be kept.
bool install_cleanup(std::string_view message);

// The named new file that the handlers remove, or none (null).  The caller
// holds the signals (SignalsHeld) from the file's creation or renaming to
// this call, so that no handler sees it half done.
void set_cleanup_file(const char* path);

// Blocks the cleanup signals for its lifetime.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

} // namespace cjkconv
