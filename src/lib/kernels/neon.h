// The NEON kernels, for little-endian aarch64 processors, all of which have
// Advanced SIMD (compiled there only): neon_decode.cpp and neon_encode.cpp.
#pragma once

#include "kernels/kernel.h"

#if defined(__aarch64__) && defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define CJK_NEON_KERNELS 1
#else
#define CJK_NEON_KERNELS 0
#endif

namespace cjk {

#if CJK_NEON_KERNELS
extern const DecoderKernel kNeonDecoder;
extern const EncoderKernel kNeonEncoder;
#endif

} // namespace cjk
