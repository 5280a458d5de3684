// A readable and writable page followed by an inaccessible one: bytes placed
// at the very end of the first page fault on any access past them, and the
// second page stands for memory that must not be touched at all.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string_view>

class GuardedPage {
public:
    GuardedPage() : size_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
        void* map = mmap(nullptr, 2 * size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                         -1, 0);
        if (map == MAP_FAILED)
            throw std::runtime_error("mmap failed");
        base_ = static_cast<char*>(map);
        if (mprotect(base_ + size_, size_, PROT_NONE) != 0)
            throw std::runtime_error("mprotect failed");
    }
    ~GuardedPage() { munmap(base_, 2 * size_); }
    GuardedPage(const GuardedPage&) = delete;
    GuardedPage& operator=(const GuardedPage&) = delete;

    // Copies `bytes` so that their last byte is the last accessible one.
    char* place_at_end(std::string_view bytes) {
        char* start = base_ + size_ - bytes.size();
        std::memcpy(start, bytes.data(), bytes.size());
        return start;
    }
    // Memory whose every access faults.
    char* inaccessible() const { return base_ + size_; }

private:
    std::size_t size_;
    char* base_;
};
