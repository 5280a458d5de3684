// The encoder's baseline kernel object; its fast path is in
// baseline_encode_runs.h.
#include "kernels/baseline.h"
#include "kernels/baseline_encode_runs.h"

namespace cjk {

const EncoderKernel kBaselineEncoder{baseline_encoding::encode_runs<OnError::substitute>,
                                     baseline_encoding::encode_runs<OnError::stop>};

} // namespace cjk
