// What makes a file the same file to its users, besides its text: owner,
// group, permission bits, ACL and extended attributes.  A file replaced by
// a new one keeps them.
#pragma once

#include <string>
#include <sys/stat.h>

namespace cjkconv {

// Gives the new file open on `fd` the identity of `original`, whose status
// is `status`: its owner and group where this process may set them; its
// permission bits, without setuid and setgid when owner or group could not
// be kept; its extended attributes where they can be set, which carries
// its ACL (Linux keeps an ACL as an attribute).  An ACL that the new file
// inherited from its folder and `original` does not have is removed.
// False with errno set when the permission bits cannot be set.
bool copy_identity(const struct stat& status, const std::string& original, int fd);

} // namespace cjkconv
