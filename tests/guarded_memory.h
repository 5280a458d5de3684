// Test memory that faults on any access past its end: bytes are placed so
// that they end exactly where an inaccessible page begins, so reading one
// byte beyond a source count crashes the test instead of passing unseen, and
// a pointer into the inaccessible page proves a buffer is never touched.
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
        void* base = mmap(nullptr, usable_ + page_, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            throw std::runtime_error("mmap failed");
        base_ = static_cast<unsigned char*>(base);
        if (mprotect(base_ + usable_, page_, PROT_NONE) != 0)
            throw std::runtime_error("mprotect failed");
    }
    GuardedMemory(const GuardedMemory&) = delete;
    GuardedMemory& operator=(const GuardedMemory&) = delete;
    ~GuardedMemory() { munmap(base_, usable_ + page_); }

    // Copies bytes so that the last one sits just before the guard page.
    char* place(std::string_view bytes) {
        if (bytes.size() > usable_)
            throw std::length_error("text larger than the guarded area");
        char* at = reinterpret_cast<char*>(end()) - bytes.size();
        if (!bytes.empty())
            std::memcpy(at, bytes.data(), bytes.size());
        return at;
    }

    // First byte of the inaccessible page.
    unsigned char* end() const { return base_ + usable_; }
    // Memory whose every access faults.
    char* inaccessible() const { return reinterpret_cast<char*>(end()); }

private:
    std::size_t page_;
    std::size_t usable_;
    unsigned char* base_ = nullptr;
};
