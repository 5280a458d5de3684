// The block search with 32-byte vectors (AVX2): two per 64 starts. x86-64
// only.
#include "search_kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "target_region.h"

// Builds the 64-bit equality mask that the shared block search filters with from two 32-byte
// compares, and instantiates its find and patch entry points on it.
STRPATCH_TARGET_BEGIN("avx2")

#include "block_search.h"

namespace strpatch {
namespace {

struct Avx2Lanes {
    using Byte = __m256i;

    [[gnu::always_inline]] static Byte splat(char byte) { return _mm256_set1_epi8(byte); }

    [[gnu::always_inline]] static std::uint32_t equal32(const char* at, Byte byte) {
        // Unaligned load, since the search compares at block + i for arbitrary i.
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        // The mask is negative as an int when byte 31 matches; unsigned, it widens without filling
        // bits 32 to 63.
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, byte)));
    }

    [[gnu::always_inline]] static std::uint64_t equal(const char* at, Byte byte) {
        // Widened before the shift, which 32 bits could not hold: a match at at[40] is bit 8 of
        // the second mask, bit 40 here.
        return equal32(at, byte) | std::uint64_t{equal32(at + 32, byte)} << 32;
    }
};

} // namespace

const SearchKernelEntries kAvx2Search{find_leftmost<Avx2Lanes>, patch_hits<Avx2Lanes>};

} // namespace strpatch

STRPATCH_TARGET_END

#endif
