// The block search with 64-byte vectors (AVX-512 F and BW): one load and
// one comparison straight into a mask per byte compared. x86-64 only.
#include "search_kernels.h"

#if defined(__x86_64__)

#if defined(CJK_AVX512_EMULATION)
#include "avx512_emulation.h" // the test build for processors without AVX-512
#else
#include <immintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "target_region.h"

// GCC 12's AVX-512 broadcasts leave a register undefined on purpose where
// every lane is then set, which -Wmaybe-uninitialized reports (GCC bug
// 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#if defined(CJK_AVX512_EMULATION)
STRPATCH_TARGET_BEGIN(CJK_AVX512_EMULATION_ISA)
#else
STRPATCH_TARGET_BEGIN("avx512f,avx512bw")
#endif

#include "block_search.h"

namespace strpatch {
namespace {

struct Avx512Lanes {
    using Byte = __m512i;

    [[gnu::always_inline]] static Byte splat(char byte) { return _mm512_set1_epi8(byte); }

    [[gnu::always_inline]] static std::uint64_t equal(const char* at, Byte byte) {
        return _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(at), byte);
    }
};

} // namespace

const SearchKernelEntries kAvx512Search{find_leftmost<Avx512Lanes>, patch_hits<Avx512Lanes>};

} // namespace strpatch

STRPATCH_TARGET_END

#endif
