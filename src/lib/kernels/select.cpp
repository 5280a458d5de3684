// The kernels this build has, and the choice of one when the library is
// loaded.
#include <cstdlib>
#include <cstring>

#include "kernels/baseline.h"
#include "kernels/kernel.h"

namespace cjk {
namespace {

constexpr DecoderKernel kScalarDecoder{nullptr, nullptr, nullptr};
constexpr EncoderKernel kScalarEncoder{nullptr};

// The fastest kernel the processor runs, unless CJKCODESHIMS_KERNEL names
// another that it runs too.
Kernel choose_kernel() {
    Kernel best = Kernel::scalar;
    for (Kernel k : kAllKernels)
        if (kernel_available(k))
            best = k;
    const char* pinned = std::getenv("CJKCODESHIMS_KERNEL");
    if (pinned != nullptr)
        for (Kernel k : kAllKernels)
            if (std::strcmp(pinned, kernel_name(k)) == 0 && kernel_available(k))
                return k;
    return best;
}

// The one global that is not constant data: set by the library's
// initialisation, before any caller can convert, and never changed.  (Were
// it read before, it would read as zero, the scalar kernel: slower, never
// different.)
const Kernel kChosenKernel = choose_kernel();

} // namespace

const char* kernel_name(Kernel kernel) {
    switch (kernel) {
    case Kernel::scalar:
        return "scalar";
    case Kernel::baseline:
        return "baseline";
    }
    return "?";
}

bool kernel_available(Kernel kernel) {
    switch (kernel) {
    case Kernel::scalar:
    case Kernel::baseline:
        return true;
    }
    return false;
}

Kernel chosen_kernel() { return kChosenKernel; }

const DecoderKernel& decoder_kernel(Kernel kernel) {
    switch (kernel) {
    case Kernel::baseline:
        return kBaselineDecoder;
    case Kernel::scalar:
        break;
    }
    return kScalarDecoder;
}

const EncoderKernel& encoder_kernel(Kernel kernel) {
    switch (kernel) {
    case Kernel::baseline:
        return kBaselineEncoder;
    case Kernel::scalar:
        break;
    }
    return kScalarEncoder;
}

} // namespace cjk
