// The block search, written once for every width: a filter over 64 starts
// at a time, the leftmost hit from its mask, and every hit of a window
// patched from the masks in one pass over the window's blocks.
//
// A width is a type Lanes with
//   Lanes::Byte                          a byte in every lane;
//   Lanes::splat(char byte)              that byte in every lane;
//   Lanes::equal(const char* at, Byte)   bit i set where at[i] is that byte,
//                                        i from 0 to 63; reads at[0, 64).
//
// Each kernel's unit includes this file inside its target region
// (target_region.h), after <cstddef>, <cstdint>, <cstring> and
// search_kernels.h, so that it has its own copy of everything here,
// compiled for its instruction sets. The file includes nothing itself: a
// header first included inside the region would be declared for it.
#pragma once

namespace strpatch {
namespace {

constexpr std::int32_t kBlockStarts = 64;

// The search string and its first and last bytes in every lane, made once
// per call.
template <class Lanes>
struct Filter {
    const char* bytes;
    std::int32_t size;
    typename Lanes::Byte first;
    typename Lanes::Byte last;
};

template <class Lanes>
[[gnu::always_inline]] inline Filter<Lanes> make_filter(const char* str, std::int32_t size) {
    return {str, size, Lanes::splat(str[0]), Lanes::splat(str[size - 1])};
}

template <class Lanes>
[[gnu::always_inline]] inline std::uint64_t equal_at(const Filter<Lanes>& filter,
                                                    const char* block, std::int32_t i) {
    return Lanes::equal(block + i, Lanes::splat(filter.bytes[i]));
}

// Bit i set where the string lies at block + i, for i from 0 to 63. The
// first and last bytes rule out nearly every start of random text; the
// bytes between are compared only while some start is left, so the mask
// ends exact. Four at a time where they can, as four comparisons that do
// not wait for one another: a block that holds a hit of a long string
// compares all its bytes. Reads block[0, 63 + size).
template <class Lanes>
[[gnu::always_inline]] inline std::uint64_t hits_in_block(const Filter<Lanes>& filter,
                                                         const char* block) {
    std::uint64_t hits = Lanes::equal(block, filter.first) &
                         Lanes::equal(block + filter.size - 1, filter.last);
    std::int32_t i = 1;
    for (; hits != 0 && i + 4 <= filter.size - 1; i += 4) {
        hits &= (equal_at(filter, block, i) & equal_at(filter, block, i + 1)) &
                (equal_at(filter, block, i + 2) & equal_at(filter, block, i + 3));
    }
    for (; hits != 0 && i < filter.size - 1; ++i) {
        hits &= equal_at(filter, block, i);
    }
    return hits;
}

// The starts of a block from offset on (all for offset 0 or less, none
// for 64 or more).
[[gnu::always_inline]] inline std::uint64_t starts_from(std::int32_t offset) {
    if (offset <= 0) {
        return ~std::uint64_t{0};
    }
    if (offset >= kBlockStarts) {
        return 0;
    }
    return ~std::uint64_t{0} << offset;
}

// Hands the hits among starts 0 to last of data, last being 63 or more, to
// visitor.take(base, hits) (bit i: a hit at base + i), block by block in
// ascending order, until take returns false. The starts left over behind
// the whole blocks are filtered as the block of 64 that ends at last, the
// starts handed over before taken out of its mask, so that every read stays
// inside data[0, last + size).
template <class Lanes, class Visitor>
[[gnu::always_inline]] inline void visit_hits(const Filter<Lanes>& filter, const char* data,
                                              std::int32_t last, Visitor& visitor) {
    std::int32_t block = 0;
    for (; block <= last - (kBlockStarts - 1); block += kBlockStarts) {
        const std::uint64_t hits = hits_in_block(filter, data + block);
        if (hits != 0 && !visitor.take(block, hits)) {
            return;
        }
    }
    if (block <= last) {
        const std::int32_t base = last - (kBlockStarts - 1);
        const std::uint64_t hits = hits_in_block(filter, data + base) & starts_from(block - base);
        if (hits != 0) {
            visitor.take(base, hits);
        }
    }
}

struct FirstHit {
    std::int32_t at = -1;

    [[gnu::always_inline]] bool take(std::int32_t base, std::uint64_t hits) {
        at = base + __builtin_ctzll(hits);
        return false;
    }
};

// Copies the replacement over a hit. Strings of up to 32 bytes take two
// copies of a fixed size that overlap in the middle rather than a call, so
// that a window dense with hits pays a few instructions for each.
[[gnu::always_inline]] inline void put_replacement(char* at, const char* replacement,
                                                   std::int32_t length) {
    const auto n = static_cast<std::size_t>(length);
    if (n > 32) {
        std::memcpy(at, replacement, n);
    } else if (n >= 16) {
        std::memcpy(at, replacement, 16);
        std::memcpy(at + n - 16, replacement + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(at, replacement, 8);
        std::memcpy(at + n - 8, replacement + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(at, replacement, 4);
        std::memcpy(at + n - 4, replacement + n - 4, 4);
    } else if (n >= 2) {
        std::memcpy(at, replacement, 2);
        std::memcpy(at + n - 2, replacement + n - 2, 2);
    } else {
        *at = *replacement;
    }
}

// Bits i + 1 to i + reach of every set bit i of bits (reach below 64):
// the starts that a hit at i overlaps. Built from runs that double in
// length, a handful of steps for any reach.
[[gnu::always_inline]] inline std::uint64_t overlapped_by(std::uint64_t bits, std::int32_t reach) {
    std::uint64_t shadow = 0;
    std::uint64_t run = bits; // bits << 0 to bits << (width - 1)
    std::int32_t offset = 1;
    for (std::int32_t width = 1; reach != 0; reach >>= 1, run |= run << width, width <<= 1) {
        if ((reach & 1) != 0) {
            shadow |= run << offset;
            offset += width;
        }
    }
    return shadow;
}

// Takes the hits of each block in ascending order, each one only when it
// begins behind the last one replaced: the leftmost of overlapping
// candidates wins, as a search that goes on behind each hit would find.
// Where no two hits of a block overlap, which is nearly always, they are
// all taken at once, without the chain from each hit's end to the next;
// otherwise one by one. Patching in place leaves the filter of later
// blocks exact: it reads replaced bytes only for starts in front of the
// end of the last hit, which are taken out of the mask.
struct Patcher {
    char* data;
    const char* replacement;
    std::int32_t length;
    Patched patched{0, 0};

    [[gnu::always_inline]] bool overlap(std::uint64_t hits) const {
        if (length > kBlockStarts) {
            return (hits & (hits - 1)) != 0; // any two hits of a block overlap
        }
        return (hits & overlapped_by(hits, length - 1)) != 0;
    }

    [[gnu::always_inline]] bool take(std::int32_t base, std::uint64_t hits) {
        hits &= starts_from(patched.end - base);
        if (hits == 0) {
            return true;
        }
        if (!overlap(hits)) {
            patched.replacements += __builtin_popcountll(hits);
            patched.end = base + (kBlockStarts - 1 - __builtin_clzll(hits)) + length;
            for (; hits != 0; hits &= hits - 1) {
                put_replacement(data + base + __builtin_ctzll(hits), replacement, length);
            }
            return true;
        }
        for (; hits != 0; hits &= starts_from(patched.end - base)) {
            const std::int32_t at = base + __builtin_ctzll(hits);
            put_replacement(data + at, replacement, length);
            ++patched.replacements;
            patched.end = at + length;
        }
        return true;
    }
};

// The entry points. A window with fewer than 64 starts goes to the
// reference search, which reads no byte beyond the window either.
template <class Lanes>
const char* find_leftmost(const char* buf, std::int32_t bufsize, const char* str,
                          std::int32_t strsize) {
    const std::int32_t last = bufsize - strsize;
    if (last < kBlockStarts - 1) {
        return kScalarSearch.find(buf, bufsize, str, strsize);
    }
    FirstHit first;
    visit_hits(make_filter<Lanes>(str, strsize), buf, last, first);
    return first.at < 0 ? nullptr : buf + first.at;
}

template <class Lanes>
Patched patch_hits(char* data, std::int32_t fill, const char* search, const char* replacement,
                   std::int32_t length) {
    const std::int32_t last = fill - length;
    if (last < kBlockStarts - 1) {
        return kScalarSearch.patch_all(data, fill, search, replacement, length);
    }
    Patcher patcher{data, replacement, length};
    visit_hits(make_filter<Lanes>(search, length), data, last, patcher);
    return patcher.patched;
}

} // namespace
} // namespace strpatch
