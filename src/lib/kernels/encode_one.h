// One character of UTF-8 into plain double-byte text, taken exactly as the
// core's steps take it (encode.cpp), for the kernels' ends: the last bytes
// of a source and of the room, and the rare forms their loops do not take
// (four to six bytes).  With it a kernel finishes a call itself, and the
// steps meet only what it must leave to them: a byte that begins no
// sequence, a sequence the end of the source cuts, a character that does
// not fit and, in the stopping mode, one without a code.
#pragma once

#include <cstdint>

#include "kernels/kernel.h"
#include "on_error.h"
#include "tables.h"
#include "utf8.h"

namespace cjk {

// Takes the character at `in` when the steps would take it the same way:
// moves `in` and `out` past it and returns true; otherwise moves nothing
// and returns false.
template <OnError on_error>
inline bool encode_one(const std::uint16_t* codes, const uchar*& in, const uchar* in_end,
                       uchar*& out, const uchar* out_end, uchar sub) {
    if (in == in_end || out == out_end)
        return false;
    const int length = utf8_sequence_length(*in);
    if (length == 0 || in_end - in < length)
        return false;
    const uint32 code_point = fold_utf8(in, length);
    if (code_point <= 0x7F) {
        *out++ = static_cast<uchar>(code_point);
    } else if (const std::uint16_t code = code_point > 0xFFFF ? std::uint16_t{0} : codes[code_point];
               code != 0) {
        if (out_end - out < 2)
            return false; // never half a code
        out[0] = static_cast<uchar>(code >> 8);
        out[1] = static_cast<uchar>(code & 0xFF);
        out += 2;
    } else if (on_error == OnError::stop) {
        return false; // the steps report it
    } else {
        *out++ = sub;
    }
    in += length;
    return true;
}

} // namespace cjk
