// The preconditions of search_str are checked in every build (the project
// keeps assertions on): they cost four comparisons per search, and a caller
// that breaks them must stop at once rather than search memory it does not own.
#include <cassert>

#include "strpatch_core.h"

#include <cstddef>
#include <cstring>

#include "search_kernels.h"

namespace strpatch {

namespace {

// Length of the longest tail of pending[0, size) that is shorter than the
// search string and equals its start: those bytes may still begin an
// occurrence that the next read completes. The leftmost such start gives
// the longest tail.
std::int32_t held_back_length(const char* pending, std::int32_t size, const char* search,
                              std::int32_t length) {
    const std::int32_t longest = size < length - 1 ? size : length - 1;
    const char* const end = pending + size;
    for (const char* start = end - longest; start < end; ++start) {
        start = static_cast<const char*>(
            std::memchr(start, search[0], static_cast<std::size_t>(end - start)));
        if (start == nullptr) {
            return 0;
        }
        if (std::memcmp(start, search, static_cast<std::size_t>(end - start)) == 0) {
            return static_cast<std::int32_t>(end - start);
        }
    }
    return 0;
}

} // namespace

const char* search_str(const char* buf, std::int32_t bufsize, const char* str,
                       std::int32_t strsize) {
    assert(buf != NULL);
    assert(bufsize > 0);
    assert(str != NULL);
    assert(strsize > 0);
    return kernel_entries(chosen_kernel()).find(buf, bufsize, str, strsize);
}

CycleResult substitute_cycle(char* data, std::int32_t fill, const char* search,
                             const char* replacement, std::int32_t length) {
    return substitute_cycle(chosen_kernel(), data, fill, search, replacement, length);
}

CycleResult substitute_cycle(SearchKernel kernel, char* data, std::int32_t fill,
                             const char* search, const char* replacement, std::int32_t length) {
    // The kernel patches every hit in place: a replacement has the length
    // of what it replaces, and the search goes on behind it, so replaced
    // bytes are never looked at again.
    const Patched patched = kernel_entries(kernel).patch_all(data, fill, search, replacement, length);
    CycleResult result{0, 0, patched.replacements};
    result.carry_length = held_back_length(data + patched.end, fill - patched.end, search, length);
    result.output_length = fill - result.carry_length;
    return result;
}

std::int32_t add_replacements(std::int32_t total, std::int32_t more) {
    return more >= kMaxReportedCount - total ? kMaxReportedCount : total + more;
}

} // namespace strpatch
