#include "output_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cjkconv {

namespace {

// What a signal handler needs, prepared before the handlers are installed:
// it may only call async-signal-safe functions on plain memory.
char g_temporary[PATH_MAX + 1];
char g_interrupted_message[PATH_MAX + 64];
std::size_t g_interrupted_length = 0;

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_temporary_and_end(int signal_number) {
    if (g_temporary[0] != '\0')
        ::unlink(g_temporary);
    if (::write(STDERR_FILENO, g_interrupted_message, g_interrupted_length) < 0) {
        // Nothing more can be done about it here.
    }
    // SA_RESETHAND has restored the default action: the signal ends the
    // program as it would have, once this handler returns.
    ::raise(signal_number);
}

void install_cleanup() {
    struct sigaction action {};
    action.sa_handler = remove_temporary_and_end;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal_number : kCleanupSignals)
        sigaddset(&action.sa_mask, signal_number);
    for (int signal_number : kCleanupSignals)
        ::sigaction(signal_number, &action, nullptr);
}

// Blocks the cleanup signals while the temporary file changes its name.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int signal_number : kCleanupSignals)
            sigaddset(&set, signal_number);
        ::sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links from `path` to the file that they name, which
// need not exist.  False with errno set on a loop or an unreadable link.
bool follow_links(std::string path, std::string& target) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            target = path;
            return true;
        }
        char link[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), link, sizeof link);
        if (length < 0)
            return false;
        const std::string points_to(link, static_cast<std::size_t>(length));
        path = points_to.starts_with('/') ? points_to : folder_of(path) + "/" + points_to;
    }
    errno = ELOOP;
    return false;
}

bool is_system_path(std::string_view name) {
    return name.starts_with("/dev/") || name.starts_with("/proc/");
}

} // namespace

OutputFile::~OutputFile() {
    if (fd_ >= 0)
        discard();
}

bool OutputFile::open(std::string_view name, std::string_view interrupted_message) {
    const std::string path(name);
    struct stat status;
    existed_ = ::stat(path.c_str(), &status) == 0;
    if (!existed_ && errno != ENOENT)
        return false;
    // Devices, pipes and the names of open descriptors (/dev/stdout) are
    // written where they are.
    if ((existed_ && !S_ISREG(status.st_mode)) || is_system_path(name)) {
        const int append = existed_ && S_ISREG(status.st_mode) ? O_APPEND : 0;
        fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CREAT | append, 0666);
        return fd_ >= 0;
    }

    if (!follow_links(path, target_))
        return false;
    const std::size_t slash = target_.rfind('/');
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string temporary = folder_of(target_) + "/." + base + ".cjkconv-XXXXXX";
    if (temporary.size() > PATH_MAX || interrupted_message.size() >= sizeof g_interrupted_message) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(g_interrupted_message, interrupted_message.data(), interrupted_message.size());
    g_interrupted_length = interrupted_message.size();
    {
        SignalsHeld held;
        install_cleanup();
        fd_ = ::mkstemp(temporary.data());
        if (fd_ < 0)
            return false;
        std::memcpy(g_temporary, temporary.c_str(), temporary.size() + 1);
    }
    temporary_ = temporary;

    // The result keeps the permission bits of the file it replaces; a new
    // file gets those that creating it would have given.
    mode_t mode = 0;
    if (existed_) {
        mode = status.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd_, mode) != 0) {
        const int error = errno;
        discard();
        errno = error;
        return false;
    }
    return true;
}

bool OutputFile::commit() {
    if (temporary_.empty()) {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0;
    }
    // A write that the file system only reports when the data reaches the
    // disk must fail here, before the target is replaced.
    if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
        const int error = errno;
        fd_ = -1;
        discard();
        errno = error;
        return false;
    }
    fd_ = -1;
    SignalsHeld held;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        discard();
        errno = error;
        return false;
    }
    g_temporary[0] = '\0';
    temporary_.clear();
    return true;
}

void OutputFile::discard() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (temporary_.empty())
        return;
    SignalsHeld held;
    ::unlink(temporary_.c_str());
    g_temporary[0] = '\0';
    temporary_.clear();
}

} // namespace cjkconv
