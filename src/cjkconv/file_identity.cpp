#include "file_identity.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace cjkconv {

namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";

// The names of `path`'s extended attributes, each ended by a zero byte;
// empty when it has none or they cannot be read.
std::vector<char> attribute_names(const char* path) {
    for (;;) {
        const ssize_t size = ::listxattr(path, nullptr, 0);
        if (size <= 0)
            return {};
        std::vector<char> names(static_cast<std::size_t>(size));
        const ssize_t read = ::listxattr(path, names.data(), names.size());
        if (read >= 0) {
            names.resize(static_cast<std::size_t>(read));
            return names;
        }
        if (errno != ERANGE)  // ERANGE: the list grew meanwhile
            return {};
    }
}

bool attribute_value(const char* path, const char* name, std::vector<char>& value) {
    for (;;) {
        const ssize_t size = ::getxattr(path, name, nullptr, 0);
        if (size < 0)
            return false;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t read = ::getxattr(path, name, value.data(), value.size());
        if (read >= 0) {
            value.resize(static_cast<std::size_t>(read));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

// Whether the new file now has `status`'s owner and group: set both where
// this process may (root), or the group alone (an owner in that group).
bool keep_owner(const struct stat& status, int fd) {
    if (::fchown(fd, status.st_uid, status.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), status.st_gid) != 0) {
        // Neither may be set: the new file stays this process's.
    }
    struct stat now;
    return ::fstat(fd, &now) == 0 && now.st_uid == status.st_uid && now.st_gid == status.st_gid;
}

} // namespace

bool copy_identity(const struct stat& status, const std::string& original, int fd) {
    // The owner first: changing it clears setuid and setgid.
    const bool owner_kept = keep_owner(status, fd);

    const std::vector<char> names = attribute_names(original.c_str());
    bool has_acl = false;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1)
        has_acl |= std::string_view(names.data() + at) == kAccessAcl;
    if (!has_acl && ::fremovexattr(fd, kAccessAcl) != 0) {
        // ENODATA, the usual case: there was none to remove.
    }

    // A setuid or setgid file of another owner or group than its own
    // would give away rights that nobody gave.
    mode_t mode = status.st_mode & 07777;
    if (!owner_kept)
        mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    if (::fchmod(fd, mode) != 0)
        return false;

    // Then the attributes: setting an ACL sets the group bits to its mask,
    // as they were.  One that cannot be set (a security label that only
    // root may write) is left out.
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        if (attribute_value(original.c_str(), name, value) &&
            ::fsetxattr(fd, name, value.data(), value.size(), 0) != 0) {
            // Left out, as said.
        }
    }
    return true;
}

} // namespace cjkconv
