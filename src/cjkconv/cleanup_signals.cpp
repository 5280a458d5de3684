#include "cleanup_signals.h"

#include <climits>
#include <cstring>
#include <unistd.h>

namespace cjkconv {

namespace {

// What a handler needs, prepared before the handlers are installed: it may
// only call async-signal-safe functions on plain memory.
char g_file[PATH_MAX + 1];
char g_message[PATH_MAX + 128];
std::size_t g_message_length = 0;

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_file_and_end(int signal_number) {
    if (g_file[0] != '\0')
        ::unlink(g_file);
    if (::write(STDERR_FILENO, g_message, g_message_length) < 0) {
        // Nothing more can be done about it here.
    }
    // SA_RESETHAND has restored the default action: the signal ends the
    // program as it would have, once this handler returns.
    ::raise(signal_number);
}

sigset_t cleanup_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : kCleanupSignals)
        sigaddset(&set, signal_number);
    return set;
}

} // namespace

SignalsHeld::SignalsHeld() {
    const sigset_t set = cleanup_set();
    ::sigprocmask(SIG_BLOCK, &set, &previous_);
}

SignalsHeld::~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

bool install_cleanup(std::string_view message) {
    if (message.size() > sizeof g_message)
        return false;
    SignalsHeld held;
    std::memcpy(g_message, message.data(), message.size());
    g_message_length = message.size();
    struct sigaction action {};
    action.sa_handler = remove_file_and_end;
    action.sa_flags = SA_RESETHAND;
    action.sa_mask = cleanup_set();
    for (int signal_number : kCleanupSignals) {
        struct sigaction before {};
        if (::sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal_number, &action, nullptr);
    }
    return true;
}

void set_cleanup_file(const char* path) {
    SignalsHeld held;
    const std::size_t length = path ? std::strlen(path) : 0;
    if (length >= sizeof g_file) {
        g_file[0] = '\0';
        return;
    }
    std::memcpy(g_file, path ? path : "", length + 1);
}

} // namespace cjkconv
