// The block search with 64-bit words, for any processor: eight words per 64
// starts, each compared byte by byte at once.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "search_kernels.h"

#include "block_search.h"

namespace strpatch {
namespace {

struct WordLanes {
    using Byte = std::uint64_t;

    static constexpr std::uint64_t kOnes = 0x0101010101010101;
    static constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7f;

    static Byte splat(char byte) { return kOnes * static_cast<unsigned char>(byte); }

    // Bit i set where byte i of the word, in memory order, is zero. Adding
    // 0x7f to the low seven bits of a byte sets its top bit unless they are
    // all zero, and no carry crosses into the next byte, so the result is
    // exact; the multiplication gathers the eight top bits into one byte.
    static std::uint64_t zero_bytes(std::uint64_t word) {
        const std::uint64_t zero_tops = ~(((word & kLow7) + kLow7) | word | kLow7);
        return (zero_tops >> 7) * 0x0102040810204080 >> 56;
    }

    static std::uint64_t equal(const char* at, Byte byte) {
        std::uint64_t bits = 0;
        for (int k = 0; k < 8; ++k) {
            std::uint64_t word;
            std::memcpy(&word, at + 8 * k, sizeof word);
            if constexpr (std::endian::native == std::endian::big) {
                word = __builtin_bswap64(word);
            }
            bits |= zero_bytes(word ^ byte) << (8 * k);
        }
        return bits;
    }
};

} // namespace

const SearchKernelEntries kWordSearch{find_leftmost<WordLanes>, patch_hits<WordLanes>};

} // namespace strpatch
