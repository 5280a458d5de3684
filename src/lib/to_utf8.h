// The double-byte decoder behind wrapper_to_utf8 and its UTF-8 writer,
// declared here so that tests can drive them directly.
#pragma once

#include <cstdint>

#include "kernels/kernel.h"
#include "tables.h"
#include "utf8.h"
#include "textencoding.h"

namespace cjk {

// Decoder states.  Only STATE_NORMAL and STATE_ALT_NORMAL (an HZ GB section
// is open) are ever stored in the caller's state word; the other three
// describe a sequence that is half read and live only inside one call.
inline constexpr int32 STATE_NORMAL = 0;
inline constexpr int32 STATE_LEAD = 1;
inline constexpr int32 STATE_ESCAPE = 2;
inline constexpr int32 STATE_ALT_NORMAL = 3;
inline constexpr int32 STATE_ALT_LEAD = 4;

// Writes the utf8_length(code_point) bytes of its UTF-8 form at dst.  The
// caller has made sure of the room.
void writeUtf8(std::uint32_t code_point, uchar* dst);

// Converts double-byte text (with HZ escapes when hz_escapes is set) into
// UTF-8 through a forward table, under the conversion-call contract: on 0
// the counts become bytes consumed and written; -1 when either would be 0,
// the counts untouched.  *state is rewritten on every return.  `kernel`
// chooses the fast paths; the result never depends on it.
status_t dbcs_to_utf8(const ForwardRow* table, const uchar* src, int32* src_len, uchar* dst,
                      int32* dst_len, int32* state, char substitute = B_SUBSTITUTE,
                      bool hz_escapes = false, Kernel kernel = chosen_kernel());

} // namespace cjk
