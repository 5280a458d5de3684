// The encoder's vector kernels, on x86-64 only: AVX2 (avx2_encode.cpp)
// and AVX-512 (avx512_encode.cpp), which leaves to the AVX2 one what it
// does not take itself.
#pragma once

#include "kernels/kernel.h"

namespace cjk {

#if defined(__x86_64__)
extern const EncoderKernel kAvx2Encoder;
// The AVX2 one without bit deposit and extraction (PDEP, PEXT), which some
// processors run in microcode.
extern const EncoderKernel kAvx2rEncoder;
extern const EncoderKernel kAvx512Encoder;
#endif

} // namespace cjk
