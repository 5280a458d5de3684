// The avx2r encoder's fast path for calls of up to kSmallCallBytes source
// bytes (avx2_small_encode.cpp), one function per mode.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/kernel.h"

namespace cjk {

inline constexpr std::ptrdiff_t kSmallCallBytes = 64;

#if defined(__x86_64__)
void avx2r_encode_small_substituting(const std::uint16_t* codes, Cursor& cursor, uchar sub);
void avx2r_encode_small_stopping(const std::uint16_t* codes, Cursor& cursor, uchar sub);
#endif

} // namespace cjk
