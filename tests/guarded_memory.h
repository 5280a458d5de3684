// Test memory that faults on any access past its end: bytes are placed so
// that they end exactly where an inaccessible page begins, so reading one
// byte beyond a source count crashes the test instead of passing unseen, and
// a pointer into the inaccessible page proves a buffer is never touched.
// An inaccessible page lies in front of the usable pages too, so bytes
// placed at their start catch a read in front of a buffer the same way.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string_view>

class GuardedMemory {
public:
    explicit GuardedMemory(std::size_t usable_pages = 1)
        : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))),
          usable_(usable_pages * page_) {
        void* mapped = mmap(nullptr, usable_ + 2 * page_, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::runtime_error("mmap failed");
        mapped_ = static_cast<unsigned char*>(mapped);
        base_ = mapped_ + page_;
        if (mprotect(mapped_, page_, PROT_NONE) != 0 ||
            mprotect(base_ + usable_, page_, PROT_NONE) != 0)
            throw std::runtime_error("mprotect failed");
    }
    GuardedMemory(const GuardedMemory&) = delete;
    GuardedMemory& operator=(const GuardedMemory&) = delete;
    ~GuardedMemory() { munmap(mapped_, usable_ + 2 * page_); }

    // Copies bytes so that the last one sits just before the end guard page.
    char* place(std::string_view bytes) {
        if (bytes.size() > usable_)
            throw std::length_error("text larger than the guarded area");
        char* at = reinterpret_cast<char*>(end()) - bytes.size();
        if (!bytes.empty())
            std::memcpy(at, bytes.data(), bytes.size());
        return at;
    }

    // Copies bytes so that the first one sits just behind the front guard
    // page.
    char* place_at_start(std::string_view bytes) {
        if (bytes.size() > usable_)
            throw std::length_error("text larger than the guarded area");
        char* at = reinterpret_cast<char*>(base_);
        if (!bytes.empty())
            std::memcpy(at, bytes.data(), bytes.size());
        return at;
    }

    // First byte of the end guard page.
    unsigned char* end() const { return base_ + usable_; }
    // Memory whose every access faults.
    char* inaccessible() const { return reinterpret_cast<char*>(end()); }

private:
    std::size_t page_;
    std::size_t usable_;
    unsigned char* mapped_ = nullptr; // the front guard page, then base_
    unsigned char* base_ = nullptr;
};
