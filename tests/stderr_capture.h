// Collects what is written to file descriptor 2 while it lives, so tests
// can check a diagnostic's exact text.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = dup(2);
        if (file_ == nullptr || saved_ < 0 || dup2(fileno(file_), 2) < 0)
            throw std::runtime_error("cannot redirect standard error");
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    ~StderrCapture() {
        restore();
        std::fclose(file_);
    }

    // Ends the capture and returns everything written meanwhile.
    std::string text() {
        restore();
        std::string collected;
        std::rewind(file_);
        char buffer[256];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
            collected.append(buffer, n);
        return collected;
    }

private:
    void restore() {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }

    std::FILE* file_ = nullptr;
    int saved_ = -1;
};
