// Linked into the test programs that CTest runs once per kernel, with
// CJKCODESHIMS_KERNEL naming it.  The library honours the variable only for
// a kernel the processor runs; when it has chosen another, the program
// would only test that one again.  So before any test runs the program
// prints the reason and ends with kSkipExitCode, which CTest is told means
// "skipped" (a skip from inside googletest's global set-up would be
// reported as passed, having run nothing).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel_calls.h"

namespace {

class KernelEnvironment : public testing::Environment {
public:
    void SetUp() override {
        const char* wanted = std::getenv("CJKCODESHIMS_KERNEL");
        // A pin that is honoured holds for both directions.
        const char* running = cjk::kernel_name(cjk::chosen_decoder_kernel());
        const char* korean =
            cjk::kernel_name(cjk::chosen_decoder_kernel(cjk::TextShape::spaced_words));
        const char* encoding = cjk::kernel_name(cjk::chosen_encoder_kernel());
        if (wanted != nullptr &&
            (std::strcmp(wanted, running) != 0 || std::strcmp(wanted, korean) != 0 ||
             std::strcmp(wanted, encoding) != 0)) {
            std::printf("SKIPPED: kernel %s is not available on this machine (running %s)\n",
                        wanted, running);
            std::fflush(stdout);
            std::_Exit(kernels::kSkipExitCode);
        }
    }
};

[[maybe_unused]] testing::Environment* const kRegistered =
    testing::AddGlobalTestEnvironment(new KernelEnvironment);

} // namespace
