// The decoder kernels for x86-64 processors with AVX2 or AVX-512
// (compiled on x86-64 only; each function carries its own target).
#pragma once

#include "kernels/kernel.h"

namespace cjk {

#if defined(__x86_64__)
extern const DecoderKernel kAvx2Decoder;
extern const DecoderKernel kAvx2RegisterDecoder; // Kernel::avx2r
extern const DecoderKernel kAvx512Decoder;
#endif

} // namespace cjk
