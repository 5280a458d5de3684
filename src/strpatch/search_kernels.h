// The searches strpatch can run, and the choice of one.
//
// `scalar` is the plain scan: at each start in turn the search string is
// compared over its whole length. It is the reference that every other
// search is tested and fuzzed against, and is never chosen to run.
//
// The others filter 64 starts at a time: a start is kept while the bytes at
// it equal the string's first and last bytes, then each of its other bytes,
// so the filter ends with exactly the starts where the string lies, and a
// cycle patches every hit of the block from that mask. `word` does this
// with 64-bit words on any processor; `sse2`, `avx2` and `avx512` (F and
// BW) with vectors of 16, 32 and 64 bytes on x86-64. The fastest one the
// processor runs is chosen once, at start.
#pragma once

#include <cstdint>

namespace strpatch {

enum class SearchKernel : std::uint8_t { scalar, word, sse2, avx2, avx512 };

// Every kernel, slowest first.
inline constexpr SearchKernel kAllSearchKernels[] = {SearchKernel::scalar, SearchKernel::word,
                                                     SearchKernel::sse2, SearchKernel::avx2,
                                                     SearchKernel::avx512};

const char* kernel_name(SearchKernel kernel);

// Whether this processor runs the kernel (and this build has it).
bool kernel_available(SearchKernel kernel);

// The fastest available kernel other than the reference, chosen on the
// first call and never changed.
SearchKernel chosen_kernel();

// What patching a window did: the replacements made, and the offset just
// behind the last one (0 when there was none).
struct Patched {
    std::int32_t replacements;
    std::int32_t end;
};

// A kernel's two entry points. Their pointers are never null and the
// string's length is above zero: their callers have checked.
struct SearchKernelEntries {
    // The leftmost position in buf[0, bufsize) where str[0, strsize) lies,
    // or null (always when bufsize < strsize); bufsize is above zero.
    const char* (*find)(const char* buf, std::int32_t bufsize, const char* str,
                        std::int32_t strsize);
    // Replaces every leftmost, non-overlapping occurrence of search in
    // data[0, fill), fill from 0 on, by replacement (length bytes each)
    // where it lies. The search never sees a replaced byte: it goes on
    // behind each hit.
    Patched (*patch_all)(char* data, std::int32_t fill, const char* search,
                         const char* replacement, std::int32_t length);
};

const SearchKernelEntries& kernel_entries(SearchKernel kernel);

// Each kernel's entries, defined by its own unit; those of the x86-64
// kernels exist only there.
extern const SearchKernelEntries kScalarSearch;
extern const SearchKernelEntries kWordSearch;
extern const SearchKernelEntries kSse2Search;
extern const SearchKernelEntries kAvx2Search;
extern const SearchKernelEntries kAvx512Search;

} // namespace strpatch
