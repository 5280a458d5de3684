// The block search with 16-byte vectors (SSE2, which every x86-64
// processor has): four per 64 starts.
#include "search_kernels.h"

#if defined(__x86_64__)

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "block_search.h"

namespace strpatch {
namespace {

// Gives the block search templates their byte comparison: splat repeats a wanted byte across a
// vector, and equal marks its matches among 64 bytes in a 64-bit mask.
struct Sse2Lanes {
    using Byte = __m128i;

    [[gnu::always_inline]] static Byte splat(char byte) { return _mm_set1_epi8(byte); }

    [[gnu::always_inline]] static std::uint64_t equal16(const char* at, Byte byte) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, byte)));
    }

    [[gnu::always_inline]] static std::uint64_t equal(const char* at, Byte byte) {
        // All 64 bytes from at must be readable; a match at offset 35 is bit 3 of the third mask,
        // shifted to bit 35.
        return equal16(at, byte) | equal16(at + 16, byte) << 16 | equal16(at + 32, byte) << 32 |
               equal16(at + 48, byte) << 48;
    }
};

} // namespace

const SearchKernelEntries kSse2Search{find_leftmost<Sse2Lanes>, patch_hits<Sse2Lanes>};

} // namespace strpatch

#endif
