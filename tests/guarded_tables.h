// Copies of an encoding's code tables that end exactly where an
// inaccessible page begins: the forward table's last cell, the last entry
// of every page of the reverse index, and the flat reverse table's padding
// after its last entry; and the pair forms made of the forward table's copy,
// so that the decoder's baseline paths read them as they read the
// library's own.  A kernel that reads one byte past any of them crashes
// the test, where over the library's own tables it would read the next
// table's bytes unseen: AddressSanitizer does not check vector gathers.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "encodings.h"
#include "guarded_memory.h"
#include "table_sets.h"

class GuardedTables {
public:
    explicit GuardedTables(const TableSet& set)
        : forward_memory_(pages_for(sizeof(cjk::ForwardTable))),
          flat_memory_(pages_for(sizeof(cjk::FlatReverseTable::code) + sizeof(std::uint16_t))),
          forms_memory_(pages_for(sizeof(cjk::PairForms))) {
        forward_ = reinterpret_cast<const cjk::ForwardRow*>(
            forward_memory_.place(bytes_of(set.forward, sizeof(cjk::ForwardTable))));
        copy_index(set.reverse, reverse_);
        // The entries and their padding, without the struct's alignment
        // tail: a read past the padding faults.
        flat_reverse_ = reinterpret_cast<const std::uint16_t*>(flat_memory_.place(
            bytes_of(set.flat_reverse->code, sizeof(cjk::FlatReverseTable::code) + sizeof(std::uint16_t))));
        const auto forms = std::make_unique<cjk::PairForms>(
            cjk::make_pair_forms(*reinterpret_cast<const cjk::ForwardTable*>(forward_)));
        pair_forms_ = reinterpret_cast<const cjk::PairForms*>(
            forms_memory_.place(bytes_of(forms.get(), sizeof(cjk::PairForms))));
        encoding_ = cjk::Encoding{forward_,
                                  reverse_.data(),
                                  flat_reverse_,
                                  set.encoding->hz_escapes,
                                  set.encoding->lowest_trail,
                                  set.encoding->text,
                                  pair_forms_};
    }

    const cjk::ForwardRow* forward() const { return forward_; }
    cjk::DecoderTables decoder_tables() const { return cjk::decoder_tables(encoding_); }
    // The copies as the conversion functions take an encoding's tables.
    const cjk::Encoding& encoding() const { return encoding_; }

private:
    static constexpr std::size_t kPageBytes = sizeof(cjk::ReversePage);

    static std::size_t pages_for(std::size_t bytes) {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        return (bytes + page - 1) / page;
    }
    static std::string_view bytes_of(const void* p, std::size_t n) {
        return {static_cast<const char*>(p), n};
    }

    // Each distinct page once, null slots kept null.
    void copy_index(const cjk::ReverseSlot* index, std::array<cjk::ReverseSlot, 256>& copy) {
        for (std::size_t slot = 0; slot < copy.size(); ++slot) {
            const std::uint16_t* page = index[slot];
            if (page == nullptr) {
                copy[slot] = nullptr;
                continue;
            }
            auto [at, fresh] = copies_.try_emplace(page, nullptr);
            if (fresh) {
                memory_.push_back(std::make_unique<GuardedMemory>(1));
                at->second = reinterpret_cast<const std::uint16_t*>(
                    memory_.back()->place(bytes_of(page, kPageBytes)));
            }
            copy[slot] = at->second;
        }
    }

    GuardedMemory forward_memory_;
    const cjk::ForwardRow* forward_ = nullptr;
    std::vector<std::unique_ptr<GuardedMemory>> memory_;
    std::map<const std::uint16_t*, const std::uint16_t*> copies_;
    std::array<cjk::ReverseSlot, 256> reverse_{};
    GuardedMemory flat_memory_;
    const std::uint16_t* flat_reverse_ = nullptr;
    GuardedMemory forms_memory_;
    const cjk::PairForms* pair_forms_ = nullptr;
    cjk::Encoding encoding_{};
};
