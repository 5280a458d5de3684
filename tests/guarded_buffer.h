// Memory whose end is followed by an inaccessible page, so that reading or
// writing even one byte past a buffer placed at its end faults at once
// (without any sanitizer).
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string_view>

class GuardedBuffer {
public:
    // Room for `capacity` usable bytes before the guard page.
    explicit GuardedBuffer(std::size_t capacity) {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        usable_ = (capacity + page - 1) / page * page;
        if (usable_ == 0)
            usable_ = page;
        size_ = usable_ + page;
        void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::runtime_error("mmap failed");
        base_ = static_cast<char*>(p);
        if (mprotect(base_ + usable_, page, PROT_NONE) != 0)
            throw std::runtime_error("mprotect failed");
    }
    ~GuardedBuffer() { munmap(base_, size_); }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    // The first byte of the guard page: a buffer of n bytes ending at the
    // guard starts at guard() - n.
    char* guard() const { return base_ + usable_; }

    // Copies bytes so that their last byte is the last accessible one.
    const char* place_at_end(std::string_view bytes) {
        char* start = guard() - bytes.size();
        if (!bytes.empty())
            std::memcpy(start, bytes.data(), bytes.size());
        return start;
    }

private:
    char* base_ = nullptr;
    std::size_t usable_ = 0;
    std::size_t size_ = 0;
};
