// Conversion into UTF-8 under the platform's conversion call: the exported
// wrapper and the decoder's face for it.
#include "to_utf8.h"

#include <cstdio>

#include "cjkcodeshims.h"
#include "encodings.h"

namespace cjk {

namespace {

// Both the exported call and dbcs_to_utf8 are this, each calling the core
// itself: passed on to a function, the byte-wide arguments after the sixth
// go through the stack, where a wider load of one stalls behind its store.
__attribute__((always_inline)) inline status_t convert(const ForwardRow* table, const uchar* src,
                                                       int32* src_len, uchar* dst, int32* dst_len,
                                                       int32* state, char substitute,
                                                       bool hz_escapes, Kernel kernel) {
    int32 state_now = *state;
    // Only the two resting states can be resumed: the half-read sequence the
    // others stand for belonged to an earlier call and is gone.
    if (state_now != STATE_NORMAL && state_now != STATE_ALT_NORMAL) [[unlikely]] {
        std::fprintf(stderr, "libcjkcodeshims: dbcs_to_utf8(): state=0x%x\n",
                     static_cast<unsigned>(state_now));
        state_now = STATE_NORMAL;
    }
    if (*src_len <= 0 || *dst_len <= 0) {
        *state = state_now;
        return -1;
    }
    DecodeState resting{state_now == STATE_ALT_NORMAL};
    const Progress progress = decode_substituting(
        {table, hz_escapes}, {src, static_cast<std::size_t>(*src_len)},
        {dst, static_cast<std::size_t>(*dst_len)}, resting, static_cast<uchar>(substitute), kernel);
    *state = resting.in_gb_section ? STATE_ALT_NORMAL : STATE_NORMAL;
    if (progress.consumed == 0 || progress.written == 0)
        return -1;
    *src_len = static_cast<int32>(progress.consumed);
    *dst_len = static_cast<int32>(progress.written);
    return 0;
}

} // namespace

status_t dbcs_to_utf8(const ForwardRow* table, const uchar* src, int32* src_len, uchar* dst,
                      int32* dst_len, int32* state, char substitute, bool hz_escapes,
                      Kernel kernel) {
    return convert(table, src, src_len, dst, dst_len, state, substitute, hz_escapes, kernel);
}

} // namespace cjk

extern "C" CJKCODESHIMS_API int32_t wrapper_to_utf8(uint32_t conversion, const char* src,
                                                    int32_t* src_len, char* dst, int32_t* dst_len,
                                                    int32_t* state, char substitute) {
    if (conversion == cjk::kRefusedConversion)
        return -1;
    const cjk::Encoding* encoding = cjk::claimed_encoding(conversion);
    if (encoding == nullptr)
        return convert_to_utf8(conversion, src, src_len, dst, dst_len, state, substitute);
    return cjk::convert(encoding->forward, reinterpret_cast<const uchar*>(src), src_len,
                        reinterpret_cast<uchar*>(dst), dst_len, state, substitute,
                        encoding->hz_escapes, cjk::chosen_kernel());
}
