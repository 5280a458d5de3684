// The preconditions of search_str are checked in every build (the project
// keeps assertions on): they cost four comparisons per search, and a caller
// that breaks them must stop at once rather than search memory it does not own.
#include <cassert>

#include "strpatch_core.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace strpatch {

namespace {

// The search string with what its search needs prepared once, so that a
// cycle with many hits does not prepare it again for each.
struct Needle {
    const char* bytes;
    std::int32_t size;
#if defined(__SSE2__)
    __m128i first; // its first byte in every lane
    __m128i final; // its last byte in every lane
#endif
};

Needle prepare(const char* str, std::int32_t strsize) {
#if defined(__SSE2__)
    return {str, strsize, _mm_set1_epi8(str[0]), _mm_set1_epi8(str[strsize - 1])};
#else
    return {str, strsize};
#endif
}

// Whether the needle's bytes lie at candidate, its first byte already known
// to match. Short strings are compared inline: a call costs more than they do.
[[gnu::always_inline]] inline bool rest_matches(const char* candidate, const Needle& needle) {
    constexpr std::int32_t kInlineCompare = 8;
    if (needle.size > kInlineCompare) {
        return std::memcmp(candidate + 1, needle.bytes + 1,
                           static_cast<std::size_t>(needle.size - 1)) == 0;
    }
    for (std::int32_t i = 1; i < needle.size; ++i) {
        if (candidate[i] != needle.bytes[i]) {
            return false;
        }
    }
    return true;
}

#if defined(__SSE2__)
// 0xff in each lane whose start, of the sixteen from candidate on, has the
// needle's first and last bytes in place.
[[gnu::always_inline]] inline __m128i possible_starts(const Needle& needle, const char* candidate) {
    const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(candidate));
    const __m128i tails =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(candidate + needle.size - 1));
    return _mm_and_si128(_mm_cmpeq_epi8(heads, needle.first), _mm_cmpeq_epi8(tails, needle.final));
}
#endif

// The leftmost start from candidate to last (inclusive, both inside one
// buffer that holds the needle's size bytes from last on) where the needle
// lies, or null. Starts are tried in ascending order, so the first match
// found is the leftmost. Inlined: in a window dense with hits the call
// itself would cost as much as the search.
[[gnu::always_inline]] inline const char* find_leftmost(const Needle& needle, const char* candidate, const char* last) {
#if defined(__SSE2__)
    // Sixteen starts at a time: a start is only compared in full when both
    // its first byte and the byte size - 1 further on match, so random bytes
    // give one comparison per 65536 starts rather than one per 256 with the
    // first byte alone. Sixteen starts up to last have their final bytes
    // inside the buffer.
    while (last - candidate >= 15) {
        for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(possible_starts(needle, candidate)));
             mask != 0; mask &= mask - 1) {
            const char* const start = candidate + __builtin_ctz(mask);
            if (rest_matches(start, needle)) {
                return start;
            }
        }
        candidate += 16;
        // Where hits are sparse, most groups of 64 starts hold no possible
        // one and are passed over with one test; a group that holds one is
        // taken sixteen starts at a time above.
        while (last - candidate >= 63) {
            const __m128i any = _mm_or_si128(
                _mm_or_si128(possible_starts(needle, candidate),
                             possible_starts(needle, candidate + 16)),
                _mm_or_si128(possible_starts(needle, candidate + 32),
                             possible_starts(needle, candidate + 48)));
            if (_mm_movemask_epi8(any) != 0) {
                break;
            }
            candidate += 64;
        }
    }
#endif
    // The starts left over (all of them without SSE2): memchr skips those
    // whose first byte cannot match, so the result is the same as comparing
    // at every start.
    for (; candidate <= last; ++candidate) {
        candidate = static_cast<const char*>(std::memchr(
            candidate, needle.bytes[0], static_cast<std::size_t>(last - candidate) + 1));
        if (candidate == nullptr) {
            return nullptr;
        }
        if (rest_matches(candidate, needle)) {
            return candidate;
        }
    }
    return nullptr;
}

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
    if (bufsize < strsize) {
        return nullptr;
    }
    return find_leftmost(prepare(str, strsize), buf, buf + (bufsize - strsize));
}

CycleResult substitute_cycle(char* data, std::int32_t fill, const char* search,
                             const char* replacement, std::int32_t length) {
    CycleResult result{0, 0, 0};
    // The same search as search_str's, its needle prepared once per cycle.
    const Needle needle = prepare(search, length);
    std::int32_t cursor = 0;
    while (fill - cursor >= length) {
        const char* const hit = find_leftmost(needle, data + cursor, data + (fill - length));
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
