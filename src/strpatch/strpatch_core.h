// The substitution itself, free of I/O, so that the tool and its tests run
// the very same code: finding an occurrence, and turning one window of input
// into output plus the tail that must wait for more input.
#pragma once

#include <cstdint>

#include "search_kernels.h"

namespace strpatch {

// The window the input passes through: one read per cycle fills it.
inline constexpr std::int32_t kBufferSize = 16384;
// Longest search string or replacement; each lives in a 256-byte buffer
// with its terminating zero byte.
inline constexpr std::int32_t kMaxStringLength = 255;
// Highest count the exit status reports (meaning "this many or more");
// 255 is kept for "refused or failed".
inline constexpr std::int32_t kMaxReportedCount = 254;

// The leftmost position in buf[0, bufsize) where the strsize bytes of str
// occur, or null when there is none (always when bufsize < strsize).
// Every argument must be valid and both sizes positive: callers check their
// input first, so a failed check here is a fault in the caller.
const char* search_str(const char* buf, std::int32_t bufsize, const char* str,
                       std::int32_t strsize);

struct CycleResult {
    std::int32_t output_length; // bytes at the front of the window that are ready to write
    std::int32_t carry_length;  // bytes behind them held back for the next cycle
    std::int32_t replacements;  // occurrences replaced in this cycle
};

// One cycle over data[0, fill): every leftmost, non-overlapping occurrence
// of search is replaced in place (replacement has the same length, so no
// byte moves and no second buffer is needed). The window then holds the
// output, data[0, output_length), followed by the carry: the last bytes that
// could still begin an occurrence completed by later input, namely the
// longest tail, shorter than the search string, that equals the start of
// the search string. The carry lies behind every replacement, so it is
// input as read. The caller writes the output, then moves the carry to the
// front of the next window, or writes it unchanged when the input ends.
CycleResult substitute_cycle(char* data, std::int32_t fill, const char* search,
                             const char* replacement, std::int32_t length);

// The same cycle through the given kernel rather than the chosen one, for
// the tests of every kernel.
CycleResult substitute_cycle(SearchKernel kernel, char* data, std::int32_t fill,
                             const char* search, const char* replacement, std::int32_t length);

// total + more, held at kMaxReportedCount so that no input is long enough
// to overflow the count. Both arguments are non-negative.
std::int32_t add_replacements(std::int32_t total, std::int32_t more);

} // namespace strpatch
