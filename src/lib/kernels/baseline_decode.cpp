// The baseline kernel's decoding paths (baseline_decode_paths.h).
#include "kernels/baseline.h"
#include "kernels/baseline_decode_paths.h"

namespace cjk {

const DecoderKernel kBaselineDecoder{baseline_decoding::kBaselinePaths<OnError::substitute>,
                                     baseline_decoding::kBaselinePaths<OnError::stop>};

} // namespace cjk
