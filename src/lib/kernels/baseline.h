// The baseline kernel: the fast paths that every processor of the
// architecture runs (see ascii_run.h for the 7-bit runs).
#pragma once

#include "kernels/kernel.h"

namespace cjk {

extern const DecoderKernel kBaselineDecoder;
extern const EncoderKernel kBaselineEncoder;

} // namespace cjk
