// The double-byte encoder behind wrapper_from_utf8, under the platform's
// conversion-call contract.  Internal to the library; wrapper_from_utf8 is
// the entry point.
#pragma once

#include <cstdint>

#include "convert.h"
#include "encodings.h"
#include "kernels/kernel.h"
#include "tables.h"
#include "textencoding.h"
#include "utf8.h"

namespace cjk {

// Encodes UTF-8 as double-byte text through an encoding's reverse index
// (the kernels read its flat twin, which answers the same): values below
// 0x80 as single bytes, mapped code points as their two-byte code (lead
// byte first), everything else as `substitute`: the core's encoder in its
// substituting mode.  Stops at the end of either buffer, before a sequence
// the source does not hold whole, before a byte that begins no sequence
// and before a two-byte code with one byte of room.  Returns 0 with
// *src_len / *dst_len rewritten to the bytes consumed and written, or -1
// with both untouched when nothing was converted.  `kernel` chooses the
// fast path; the result never depends on it.
status_t utf8_to_dbcs(const Encoding& encoding, const char* src, int32* src_len, char* dst,
                      int32* dst_len, char substitute, Kernel kernel);
// The same with the kernel chosen at load.  (Its own function, not a
// default argument: a seventh argument goes through the stack, where the
// exported call's byte-wide store of it and this one's wider load of it
// stall each call.)
status_t utf8_to_dbcs(const Encoding& encoding, const char* src, int32* src_len, char* dst,
                      int32* dst_len, char substitute);

} // namespace cjk
