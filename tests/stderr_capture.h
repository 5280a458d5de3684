// Collects what is written to file descriptor 2 while it lives, so tests
// can check a diagnostic's exact text.  A pipe keeps it cheap enough to
// wrap every call; what a capture collects must fit in the pipe's buffer.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        if (pipe(pipe_) != 0)
            throw std::runtime_error("cannot create a pipe");
        saved_ = dup(2);
        if (saved_ < 0 || dup2(pipe_[1], 2) < 0)
            throw std::runtime_error("cannot redirect standard error");
        close(pipe_[1]);
        pipe_[1] = -1;
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    ~StderrCapture() {
        restore();
        close(pipe_[0]);
    }

    // Ends the capture and returns everything written meanwhile.
    std::string text() {
        restore();
        std::string collected;
        char buffer[256];
        ssize_t n;
        while ((n = read(pipe_[0], buffer, sizeof buffer)) > 0)
            collected.append(buffer, static_cast<std::size_t>(n));
        return collected;
    }

private:
    // Putting the old descriptor back closes the pipe's last write end, so
    // reading it ends at what was written.
    void restore() {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }

    int pipe_[2] = {-1, -1};
    int saved_ = -1;
};
