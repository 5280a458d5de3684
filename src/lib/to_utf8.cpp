// Conversion into UTF-8 under the platform's conversion call: the exported
// wrapper and the decoder's face for it.
#include "to_utf8.h"

#include <cstdio>

#include "cjkcodeshims.h"
#include "encodings.h"
#include "substituting.h"

namespace cjk {

namespace {

// Only the two resting states can be resumed: the half-read sequence the
// others stand for belonged to an earlier call and is gone.
[[gnu::cold, gnu::noinline]] void report_state(int32 state) {
    std::fprintf(stderr, "libcjkcodeshims: dbcs_to_utf8(): state=0x%x\n",
                 static_cast<unsigned>(state));
}

// Both the exported call and dbcs_to_utf8 are this, each holding the core's
// entry whole (see substituting.h); with the escapes known, the plain
// encodings' calls carry no test of them.
template <bool hz_escapes>
__attribute__((always_inline)) inline status_t convert(const DecoderTables& tables, const uchar* src,
                                                       int32* src_len, uchar* dst, int32* dst_len,
                                                       int32* state, char substitute,
                                                       Kernel kernel) {
    int32 state_now = *state;
    if (state_now != STATE_NORMAL && state_now != STATE_ALT_NORMAL) [[unlikely]] {
        report_state(state_now);
        state_now = STATE_NORMAL;
    }
    const int32 source_size = *src_len;
    const int32 room = *dst_len;
    if (source_size <= 0 || room <= 0) {
        *state = state_now;
        return -1;
    }
    DecodeState resting{state_now == STATE_ALT_NORMAL};
    const Progress progress = decode_substituting<hz_escapes>(
        tables, {src, static_cast<std::size_t>(source_size)},
        {dst, static_cast<std::size_t>(room)}, resting, static_cast<uchar>(substitute), kernel);
    *state = resting.in_gb_section ? STATE_ALT_NORMAL : STATE_NORMAL;
    if (progress.consumed == 0 || progress.written == 0)
        return -1;
    *src_len = static_cast<int32>(progress.consumed);
    *dst_len = static_cast<int32>(progress.written);
    return 0;
}

} // namespace

status_t dbcs_to_utf8(const DecoderTables& tables, const uchar* src, int32* src_len, uchar* dst,
                      int32* dst_len, int32* state, char substitute, bool hz_escapes,
                      Kernel kernel) {
    return hz_escapes
               ? convert<true>(tables, src, src_len, dst, dst_len, state, substitute, kernel)
               : convert<false>(tables, src, src_len, dst, dst_len, state, substitute, kernel);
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
    const auto* in = reinterpret_cast<const uchar*>(src);
    auto* out = reinterpret_cast<uchar*>(dst);
    const cjk::Kernel kernel = cjk::chosen_decoder_kernel(encoding->text);
    return encoding->hz_escapes
               ? cjk::convert<true>(cjk::decoder_tables(*encoding), in, src_len, out, dst_len, state,
                                    substitute, kernel)
               : cjk::convert<false>(cjk::decoder_tables(*encoding), in, src_len, out, dst_len, state,
                                     substitute, kernel);
}
