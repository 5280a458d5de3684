// The preconditions of search_str are checked in every build (the project
// keeps assertions on): they cost four comparisons per search, and a caller
// that breaks them must stop at once rather than search memory it does not own.
#include <cassert>

#include "strpatch_core.h"

#include <cstddef>
#include <cstring>

namespace strpatch {

const char* search_str(const char* buf, std::int32_t bufsize, const char* str,
                       std::int32_t strsize) {
    assert(buf != NULL);
    assert(bufsize > 0);
    assert(str != NULL);
    assert(strsize > 0);
    if (bufsize < strsize) {
        return nullptr;
    }
    // Candidate starts are buf[0] to *last, in ascending order; memchr skips
    // those whose first byte cannot match, so the result is the same as
    // comparing at every start.
    const char* const last = buf + (bufsize - strsize);
    const auto rest = static_cast<std::size_t>(strsize - 1);
    for (const char* candidate = buf; candidate <= last; ++candidate) {
        candidate = static_cast<const char*>(
            std::memchr(candidate, str[0], static_cast<std::size_t>(last - candidate) + 1));
        if (candidate == nullptr) {
            return nullptr;
        }
        if (std::memcmp(candidate + 1, str + 1, rest) == 0) {
            return candidate;
        }
    }
    return nullptr;
}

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

CycleResult substitute_cycle(char* data, std::int32_t fill, const char* search,
                             const char* replacement, std::int32_t length) {
    CycleResult result{0, 0, 0};
    std::int32_t cursor = 0;
    while (cursor < fill) {
        const char* const hit = search_str(data + cursor, fill - cursor, search, length);
        if (hit == nullptr) {
            break;
        }
        // The search goes on behind the replaced bytes, so they are never
        // looked at again and can be patched where they lie.
        const auto at = static_cast<std::int32_t>(hit - data);
        std::memcpy(data + at, replacement, static_cast<std::size_t>(length));
        cursor = at + length;
        ++result.replacements;
    }
    result.carry_length = held_back_length(data + cursor, fill - cursor, search, length);
    result.output_length = fill - result.carry_length;
    return result;
}

std::int32_t add_replacements(std::int32_t total, std::int32_t more) {
    return more >= kMaxReportedCount - total ? kMaxReportedCount : total + more;
}

} // namespace strpatch
