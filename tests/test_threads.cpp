// Sixteen threads converting different texts through both directions at
// once, in small chunks so that each makes many calls: every thread's output
// must equal the single-threaded result.  Any state shared between calls
// would show here as a wrong output, and under ThreadSanitizer as a race.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "cjkcodeshims.h"
#include "vectors.h"

namespace {

constexpr int kThreads = 16;
constexpr long kCallsPerThread = 100000;

// Streams `text` through one direction with `room` bytes per call, as a
// plain caller does; counts the calls made.
std::string stream(bool to_utf8, std::uint32_t number, std::string_view text, std::int32_t room,
                   long& calls) {
    std::string out;
    std::int32_t state = 0;
    char dst[8];
    for (std::size_t pos = 0; pos < text.size();) {
        std::int32_t src_len = static_cast<std::int32_t>(text.size() - pos), dst_len = room;
        const char* src = text.data() + pos;
        const std::int32_t result = to_utf8 ? wrapper_to_utf8(number, src, &src_len, dst, &dst_len, &state, '?')
                                            : wrapper_from_utf8(number, src, &src_len, dst, &dst_len, &state, '?');
        ++calls;
        if (result != 0)
            break; // the test texts convert whole with this much room
        out.append(dst, dst_len);
        pos += src_len;
    }
    return out;
}

struct Job {
    bool to_utf8;
    std::uint32_t number;
    std::string_view text;
    std::int32_t room;
};

Job job_for(int thread) {
    const TestVector& v = kTestVectors[thread % std::size(kTestVectors)];
    const bool to_utf8 = thread % 2 == 0;
    // Rooms of 3 to 6 bytes: every character fits, and calls stay many.
    return {to_utf8, v.conversion, to_utf8 ? v.legacy : v.utf8, 3 + (thread / 2) % 4};
}

TEST(Threads, SixteenThreadsAgreeWithOneThread) {
    std::vector<std::string> expected(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        const Job j = job_for(t);
        long calls = 0;
        expected[t] = stream(j.to_utf8, j.number, j.text, j.room, calls);
        ASSERT_FALSE(expected[t].empty());
    }

    std::atomic<int> mismatches{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const Job j = job_for(t);
            while (!go.load())
                std::this_thread::yield();
            for (long calls = 0; calls < kCallsPerThread;)
                if (stream(j.to_utf8, j.number, j.text, j.room, calls) != expected[t])
                    mismatches.fetch_add(1);
        });
    go.store(true);
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
