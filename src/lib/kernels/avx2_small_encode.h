// The avx2r encoder's fast path for calls of up to kSmallCallBytes source
// bytes (avx2_small_encode.cpp), one function per mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/kernel.h"

namespace cjk {

inline constexpr std::ptrdiff_t kSmallCallBytes = 64;

// Whether a small call begins with a wide character: it has at least 32
// bytes (the path's smallest) and its first eight are not all 7-bit.
// Mostly 7-bit text, whose calls mostly begin with eight 7-bit bytes, goes
// faster through the baseline's runs.
inline bool small_call_begins_wide(const uchar* source, std::size_t size) {
    std::uint64_t head = 0;
    if (size >= 32)
        std::memcpy(&head, source, sizeof head);
    return (head & 0x8080808080808080u) != 0;
}

#if defined(__x86_64__)
void avx2r_encode_small_substituting(const std::uint16_t* codes, Cursor& cursor, uchar sub);
void avx2r_encode_small_stopping(const std::uint16_t* codes, Cursor& cursor, uchar sub);
#endif

} // namespace cjk
