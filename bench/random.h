// A seeded random source whose every draw is fixed by the standard, so one
// seed gives the same texts with any compiler and library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace bench {

class Rng {
public:
    explicit Rng(std::uint64_t seed) : engine_(seed) {}

    // Uniform in [0, n); the modulo bias is far below anything measured.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(engine_() % n); }

    // Uniform in [first, last].
    std::size_t between(std::size_t first, std::size_t last) {
        return first + below(last - first + 1);
    }

    // Uniform in [0, 1).
    double unit() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

    bool chance(double probability) { return unit() < probability; }

    // Fisher-Yates written out: std::shuffle's order differs between libraries.
    template <typename T> void shuffle(std::vector<T>& items) {
        for (std::size_t i = items.size(); i > 1; --i)
            std::swap(items[i - 1], items[below(i)]);
    }

private:
    std::mt19937_64 engine_;
};

} // namespace bench
