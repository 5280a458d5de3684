// Linked into the test programs that CTest runs once per kernel, with
// CJKCODESHIMS_KERNEL naming it.  The library honours the variable only for
// a kernel the processor runs; when it has chosen another, the program
// would only test that one again, so all its tests are skipped instead and
// the reason is printed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "kernels/kernel.h"

namespace {

class KernelEnvironment : public testing::Environment {
public:
    void SetUp() override {
        const char* wanted = std::getenv("CJKCODESHIMS_KERNEL");
        const char* running = cjk::kernel_name(cjk::chosen_kernel());
        if (wanted != nullptr && std::strcmp(wanted, running) != 0)
            GTEST_SKIP() << "kernel " << wanted << " is not available on this machine (running "
                         << running << ")";
    }
};

[[maybe_unused]] testing::Environment* const kRegistered =
    testing::AddGlobalTestEnvironment(new KernelEnvironment);

} // namespace
