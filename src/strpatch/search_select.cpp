// Which kernels this build and processor have, and the choice of one when
// the program starts.
#include "search_kernels.h"

namespace strpatch {
namespace {

// The fastest available kernel; the reference is there to be compared
// with, not to run.
SearchKernel choose_kernel() {
    SearchKernel best = SearchKernel::word;
    for (SearchKernel kernel : kAllSearchKernels) {
        if (kernel != SearchKernel::scalar && kernel_available(kernel)) {
            best = kernel;
        }
    }
    return best;
}

// Set before main runs and never changed; nothing searches earlier.
const SearchKernel kChosenKernel = choose_kernel();

} // namespace

const char* kernel_name(SearchKernel kernel) {
    switch (kernel) {
    case SearchKernel::scalar:
        return "scalar";
    case SearchKernel::word:
        return "word";
    case SearchKernel::sse2:
        return "sse2";
    case SearchKernel::avx2:
        return "avx2";
    case SearchKernel::avx512:
        return "avx512";
    }
    return "?";
}

bool kernel_available(SearchKernel kernel) {
    switch (kernel) {
    case SearchKernel::scalar:
    case SearchKernel::word:
        return true;
    case SearchKernel::sse2:
    case SearchKernel::avx2:
    case SearchKernel::avx512:
#if defined(__x86_64__)
        if (kernel == SearchKernel::sse2) {
            return true; // part of x86-64
        }
        // The processor's features as the runtime reads them, the
        // operating system's support for the wider registers included.
        __builtin_cpu_init(); // this may run before the runtime's own initialiser
        if (kernel == SearchKernel::avx2) {
            return __builtin_cpu_supports("avx2");
        }
#if defined(CJK_AVX512_EMULATION)
        // The test build whose AVX-512 instructions are done in software
        // (over AVX2) where the processor has none.
        return __builtin_cpu_supports("avx2");
#endif
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#else
        return false;
#endif
    }
    return false;
}

SearchKernel chosen_kernel() { return kChosenKernel; }

const SearchKernelEntries& kernel_entries(SearchKernel kernel) {
    switch (kernel) {
#if defined(__x86_64__)
    case SearchKernel::sse2:
        return kSse2Search;
    case SearchKernel::avx2:
        return kAvx2Search;
    case SearchKernel::avx512:
        return kAvx512Search;
#else
    // Never available here; their names map to the portable kernel.
    case SearchKernel::sse2:
    case SearchKernel::avx2:
    case SearchKernel::avx512:
#endif
    case SearchKernel::word:
        return kWordSearch;
    case SearchKernel::scalar:
        break;
    }
    return kScalarSearch;
}

} // namespace strpatch
