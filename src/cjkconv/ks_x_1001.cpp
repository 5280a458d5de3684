#include "ks_x_1001.h"

#include <array>
#include <cstdint>
#include <vector>

namespace cjkconv {

namespace {

bool in_ks_x_1001(std::uint16_t code) { return code >> 8 >= 0xA1 && (code & 0xFF) >= 0xA1; }

// Each UHC page that holds an extension code, copied without it; the
// other pages are UHC's own.  A page left without any code stays, as a
// page of zeros: the index still answers "no code" for it.  The kernels'
// flat table is laid out from that index.
class KsX1001Tables {
public:
    KsX1001Tables() {
        const cjk::Encoding& uhc = cjk::kUhc;
        std::array<int, 256> copy_of{};
        for (std::size_t slot = 0; slot < 256; ++slot) {
            copy_of[slot] = -1;
            const std::uint16_t* page = uhc.reverse[slot];
            if (page == nullptr)
                continue;
            bool extension = false;
            for (int i = 0; i < 256; ++i)
                extension |= page[i] != 0 && !in_ks_x_1001(page[i]);
            if (!extension)
                continue;
            copy_of[slot] = static_cast<int>(pages_.size());
            std::array<std::uint16_t, 256>& copy = pages_.emplace_back();
            for (int i = 0; i < 256; ++i)
                copy[static_cast<std::size_t>(i)] = in_ks_x_1001(page[i]) ? page[i] : 0;
        }
        for (std::size_t slot = 0; slot < 256; ++slot) {
            const bool copied = copy_of[slot] >= 0;
            const std::uint16_t* own =
                copied ? pages_[static_cast<std::size_t>(copy_of[slot])].data() : nullptr;
            index_[slot] = copied ? own : uhc.reverse[slot];
        }
        flat_.resize(0x10001); // the last entry is the padding, 0
        for (unsigned c = 0; c < 0x10000; ++c)
            flat_[c] = cjk::flat_reverse_entry(index_.data(), c);
        tables_ = {uhc.forward, index_.data(), flat_.data(), false, uhc.lowest_trail, uhc.text,
                   uhc.pair_forms};
    }
    const cjk::Encoding& tables() const { return tables_; }

private:
    std::vector<std::array<std::uint16_t, 256>> pages_;
    std::array<cjk::ReverseSlot, 256> index_{};
    std::vector<std::uint16_t> flat_;
    cjk::Encoding tables_{};
};

} // namespace

const cjk::Encoding& ks_x_1001_tables() {
    static const KsX1001Tables tables;
    return tables.tables();
}

} // namespace cjkconv
