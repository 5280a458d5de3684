// What the block decoders (AVX2, AVX-512, NEON) share around their block loops:
// a call too small for one block goes to the baseline paths at once,
// without the set-up of the blocks (short strings, HZ text between
// escapes), and what a block loop leaves in front of its stop goes on in
// the baseline paths too.  Plain functions without a target of their own:
// they only call.
#pragma once

#include <cstddef>

#include "kernels/baseline.h"
#include "kernels/kernel.h"

namespace cjk::block_decoding {

// Which resting state, and in plain text whether the HZ escapes are on.
enum class Path { plain, plain_hz, section };

template <Path path, OnError on_error>
inline void baseline_path(const ForwardRow* table, Cursor& cursor, uchar sub) {
    const DecoderPaths& baseline = kBaselineDecoder.paths(on_error);
    if constexpr (path == Path::plain)
        baseline.plain(table, cursor, sub);
    else if constexpr (path == Path::plain_hz)
        baseline.plain_hz(table, cursor, sub);
    else
        baseline.section(table, cursor, sub);
}

// A block loop stopped with `read` and `out` where it got to; [read,
// tail_end) goes on in the baseline path, and the cursor takes the result.
template <Path path, OnError on_error>
inline void finish_in_baseline(const ForwardRow* table, Cursor& cursor, const uchar* read,
                               const uchar* tail_end, uchar* out, uchar sub) {
    Cursor tail{read, tail_end, out, cursor.out_end};
    if (read < tail_end)
        baseline_path<path, on_error>(table, tail, sub);
    cursor.read = tail.read;
    cursor.out = tail.out;
}

// The kernel's entry for one path: the block loop when the source holds at
// least `min_source` bytes and the room `min_room`, else the baseline.
template <Path path, OnError on_error, std::ptrdiff_t min_source, std::ptrdiff_t min_room,
          void (*blocks)(const ForwardRow*, Cursor&, uchar)>
void blocks_or_baseline(const ForwardRow* table, Cursor& cursor, uchar sub) {
    if (cursor.read_end - cursor.read >= min_source && cursor.out_end - cursor.out >= min_room)
        blocks(table, cursor, sub);
    else
        baseline_path<path, on_error>(table, cursor, sub);
}

} // namespace cjk::block_decoding
