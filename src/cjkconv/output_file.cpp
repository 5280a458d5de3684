#include "output_file.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include "cleanup_signals.h"
#include "diagnostics.h"
#include "file_identity.h"

namespace cjkconv {

namespace {

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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

bool parse_number(std::string_view digits, int& value) {
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc{} && end == digits.data() + digits.size();
}

// A name that stands for an open descriptor, this process's or another's.
struct DescriptorName {
    bool is = false;
    bool own = false;
    int fd = -1;
};

DescriptorName descriptor_named(std::string_view name) {
    constexpr std::string_view kStandard[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};
    for (int fd = 0; fd < 3; ++fd)
        if (name == kStandard[fd])
            return {true, true, fd};
    DescriptorName found;
    std::string_view process;
    if (name.starts_with("/dev/fd/")) {
        process = "self";
        name.remove_prefix(8);
    } else if (name.starts_with("/proc/")) {
        name.remove_prefix(6);
        const std::size_t slash = name.find('/');
        if (slash == std::string_view::npos || name.substr(slash, 4) != "/fd/")
            return {};
        process = name.substr(0, slash);
        name.remove_prefix(slash + 4);
    } else {
        return {};
    }
    int pid = 0;
    if (!parse_number(name, found.fd))
        return {};
    found.is = process == "self" || process == "thread-self" || parse_number(process, pid);
    found.own = process == "self" || process == "thread-self" || pid == ::getpid();
    return found;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

const InputFile* input_that_is(const struct stat& status, std::span<const InputFile> inputs) {
    if (!S_ISREG(status.st_mode))
        return nullptr;
    for (const InputFile& input : inputs)
        if (same_file(input.status, status))
            return &input;
    return nullptr;
}

// A hidden name beside `target` for its new file, within NAME_MAX whatever
// the target's own name: ".NAME.cjkconv-XXXXXX", NAME cut short where need
// be (at a character's start, so that a UTF-8 name stays readable).
std::string temporary_name(const std::string& target) {
    static constexpr std::string_view kSuffix = ".cjkconv-";
    constexpr std::size_t kRandom = 6;
    const std::string base = base_of(target);
    std::size_t keep = std::min(base.size(), NAME_MAX - 1 - kSuffix.size() - kRandom);
    while (keep > 0 && keep < base.size() && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
        --keep;
    unsigned char random[kRandom];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        // Without the kernel's randomness, a name that differs from run
        // to run is enough: creation retries on a name that is taken.
        unsigned value = static_cast<unsigned>(::getpid()) * 2654435761u ^
                         static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(&keep));
        for (unsigned char& byte : random)
            byte = static_cast<unsigned char>(value >>= 5);
    }
    static constexpr char kAlphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = folder_of(target) + "/." + base.substr(0, keep) + std::string(kSuffix);
    for (unsigned char byte : random)
        name += kAlphabet[byte % (sizeof kAlphabet - 1)];
    return name;
}

// Whether a file made with O_TMPFILE can be given a name later, through
// its descriptor's name under /proc.
bool can_name_unnamed_files() {
    static const bool can = ::access("/proc/self/fd", F_OK) == 0;
    return can;
}

// The folder as the messages name it: "rod/", "./", "/".
std::string shown_folder(const std::string& target) {
    const std::string folder = folder_of(target);
    return folder == "/" ? folder : folder + "/";
}

} // namespace

const InputFile* input_written_over(int fd, std::span<const InputFile> inputs) {
    struct stat status;
    return ::fstat(fd, &status) == 0 ? input_that_is(status, inputs) : nullptr;
}

std::string written_over_input(std::string_view output, std::string_view input) {
    std::string line = std::string(output) + " is the input " + std::string(input) +
                       ", which cannot be written while it is read; " +
                       left_unchanged(input, true);
    if (input != "standard input")
        line += " (-o " + std::string(input) + " converts it in place)";
    return line;
}

OutputFile::~OutputFile() {
    if (fd_ >= 0)
        discard();
}

std::string OutputFile::open(std::string_view name, std::span<const InputFile> inputs,
                             std::string_view unchanged) {
    const DescriptorName descriptor = descriptor_named(name);
    if (descriptor.own)
        return open_direct(name, inputs, descriptor.fd);
    const std::string path(name);
    struct stat status;
    existed_ = ::stat(path.c_str(), &status) == 0;
    if (!existed_ && errno != ENOENT)
        return describe_error(name, errno);
    if (descriptor.is || (existed_ && !S_ISREG(status.st_mode))) {
        if (existed_)
            if (const InputFile* input = input_that_is(status, inputs))
                return written_over_input(name, input->name);
        return open_direct(name, inputs, -1);
    }

    if (!follow_links(path, target_))
        return describe_error(name, errno);
    // As iconv would, and as the file's permissions say: a file that this
    // user may not write is not replaced either.
    if (existed_ && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
        return std::string(name) + ": cannot be written (" + std::strerror(errno) + "); " +
               std::string(unchanged);
    original_ = status;
    return open_new_file(name, unchanged);
}

std::string OutputFile::open_direct(std::string_view name, std::span<const InputFile> inputs,
                                    int own_descriptor) {
    if (own_descriptor >= 0) {
        // Our own descriptor is written where it stands, at its offset, as
        // the shell's > or >> left it; opening its name anew would start
        // over at the beginning of a file.
        fd_ = ::fcntl(own_descriptor, F_DUPFD_CLOEXEC, 3);
        if (fd_ < 0)
            return describe_error(name, errno);
        standard_descriptor_ = own_descriptor < 3 ? own_descriptor : -1;
        if (const InputFile* input = input_written_over(fd_, inputs)) {
            discard();
            return written_over_input(name, input->name);
        }
        if ((::fcntl(fd_, F_GETFL) & O_ACCMODE) == O_RDONLY) {
            discard();
            return describe_error(name, EBADF);
        }
        return {};
    }
    // Never O_APPEND: the output is what was asked for, not an addition.
    // A regular file named through another process's descriptor is
    // emptied first, as iconv and the shell's > do.
    fd_ = ::open(std::string(name).c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_TRUNC);
    return fd_ < 0 ? describe_error(name, errno) : std::string();
}

std::string OutputFile::open_new_file(std::string_view name, std::string_view unchanged) {
    std::string message(unchanged);
    message.insert(0, "cjkconv: ").append("\n");
    if (!install_cleanup(message)) {
        errno = ENAMETOOLONG;
        return describe_error(name, errno);
    }
    // A new target gets what creating it would give (umask, or the
    // folder's default ACL); a replacement gets its identity at the end
    // and is this user's alone until then.
    const mode_t mode = existed_ ? 0600 : 0666;
    const std::string folder = folder_of(target_);
    replaces_ = true;
    // Unnamed, a new file leaves nothing behind however the program ends
    // (SIGKILL, a file size limit).
    if (can_name_unnamed_files()) {
        fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd_ >= 0)
            return {};
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return shown_folder(target_) + ": cannot create a file here (" +
                   std::strerror(errno) + "); " + std::string(unchanged);
    }
    // A file system without unnamed files: a hidden name, removed by the
    // cleanup signals and on every failure.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = temporary_name(target_);
        SignalsHeld held;
        fd_ = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd_ >= 0) {
            set_cleanup_file(temporary.c_str());
            temporary_ = std::move(temporary);
            return {};
        }
        if (errno != EEXIST)
            break;
    }
    replaces_ = false;
    return shown_folder(target_) + ": cannot create a file here (" + std::strerror(errno) +
           "); " + std::string(unchanged);
}

bool OutputFile::link_unnamed(std::string& name) {
    const std::string descriptor = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporary_name(target_);
        if (::linkat(AT_FDCWD, descriptor.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool OutputFile::commit() {
    if (!replaces_) {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0;
    }
    // A write that the file system only reports when the data reaches the
    // disk must fail here, before the target is replaced.
    auto fail = [this] {
        const int error = errno;
        discard();
        errno = error;
        return false;
    };
    if ((existed_ && !copy_identity(original_, target_, fd_)) || ::fsync(fd_) != 0)
        return fail();
    SignalsHeld held;
    if (temporary_.empty()) {
        // The name it has for the moment between the link and the rename,
        // when the signals are held.
        std::string named;
        if (!link_unnamed(named))
            return fail();
        temporary_ = std::move(named);
    }
    if (::close(fd_) != 0) {
        fd_ = -1;
        return fail();
    }
    fd_ = -1;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        return fail();
    set_cleanup_file(nullptr);
    temporary_.clear();
    replaces_ = false;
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
    set_cleanup_file(nullptr);
    temporary_.clear();
}

} // namespace cjkconv
