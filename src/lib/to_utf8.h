// The double-byte decoder behind wrapper_to_utf8, under the platform's
// conversion-call contract, declared here so that tests can drive it
// directly.
#pragma once

#include <cstdint>

#include "convert.h"
#include "decoder_states.h"
#include "kernels/kernel.h"
#include "tables.h"
#include "textencoding.h"
#include "utf8.h"

namespace cjk {

// Converts double-byte text (with HZ escapes when hz_escapes is set) into
// UTF-8 through an encoding's tables, each bad sequence becoming `substitute`:
// the core's decoder in its substituting mode, under the conversion-call
// contract.  On 0 the counts become bytes consumed and written; -1 when
// either would be 0, the counts untouched.  *state (STATE_NORMAL or
// STATE_ALT_NORMAL) is rewritten on every return; any other value is
// reported on the standard error stream and read as STATE_NORMAL.
// `kernel` chooses the fast paths; the result never depends on it.
status_t dbcs_to_utf8(const DecoderTables& tables, const uchar* src, int32* src_len, uchar* dst,
                      int32* dst_len, int32* state, char substitute = B_SUBSTITUTE,
                      bool hz_escapes = false, Kernel kernel = chosen_decoder_kernel());

} // namespace cjk
