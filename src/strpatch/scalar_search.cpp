// The reference search: every start in ascending order, each compared over
// the whole string. Slow and plainly right; the block searches also take
// windows too short for one block of starts here.
#include <cstddef>
#include <cstring>

#include "search_kernels.h"

namespace strpatch {
namespace {

const char* find_at_every_start(const char* buf, std::int32_t bufsize, const char* str,
                                std::int32_t strsize) {
    for (std::int32_t start = 0; start <= bufsize - strsize; ++start) {
        if (std::memcmp(buf + start, str, static_cast<std::size_t>(strsize)) == 0) {
            return buf + start;
        }
    }
    return nullptr;
}

Patched patch_one_by_one(char* data, std::int32_t fill, const char* search,
                         const char* replacement, std::int32_t length) {
    Patched patched{0, 0};
    while (fill - patched.end >= length) {
        const char* const hit =
            find_at_every_start(data + patched.end, fill - patched.end, search, length);
        if (hit == nullptr) {
            break;
        }
        const auto at = static_cast<std::int32_t>(hit - data);
        std::memcpy(data + at, replacement, static_cast<std::size_t>(length));
        patched.end = at + length;
        ++patched.replacements;
    }
    return patched;
}

} // namespace

const SearchKernelEntries kScalarSearch{find_at_every_start, patch_one_by_one};

} // namespace strpatch
