// wrapper_from_utf8: UTF-8 to GB 2312, Big5 or UHC for the claimed
// conversion numbers, everything else handed to the platform library.
#include "from_utf8.h"

#include "cjkcodeshims.h"
#include "encodings.h"
#include "substituting.h"

namespace cjk {
namespace {

constexpr status_t kConverted = 0;
constexpr status_t kNothingConverted = -1;

// Both overloads and the exported call are this, each holding the core's
// entry whole (see substituting.h).
__attribute__((always_inline)) inline status_t convert(const Encoding& encoding, const char* src,
                                                       int32* src_len, char* dst, int32* dst_len,
                                                       char substitute, Kernel kernel) {
    if (*src_len <= 0 || *dst_len <= 0)
        return kNothingConverted;
    const Progress progress = encode_substituting(
        encoding, {reinterpret_cast<const uchar*>(src), static_cast<std::size_t>(*src_len)},
        {reinterpret_cast<uchar*>(dst), static_cast<std::size_t>(*dst_len)},
        static_cast<uchar>(substitute), kernel);
    // Every step that consumes also writes, so either test alone would do.
    if (progress.consumed == 0 || progress.written == 0)
        return kNothingConverted;
    *src_len = static_cast<int32>(progress.consumed);
    *dst_len = static_cast<int32>(progress.written);
    return kConverted;
}

} // namespace

status_t utf8_to_dbcs(const Encoding& encoding, const char* src, int32* src_len, char* dst,
                      int32* dst_len, char substitute, Kernel kernel) {
    return convert(encoding, src, src_len, dst, dst_len, substitute, kernel);
}

status_t utf8_to_dbcs(const Encoding& encoding, const char* src, int32* src_len, char* dst,
                      int32* dst_len, char substitute) {
    return convert(encoding, src, src_len, dst, dst_len, substitute, chosen_encoder_kernel());
}

} // namespace cjk

// The state word is never touched for the claimed numbers: this direction
// has no escapes and keeps nothing between calls.
extern "C" CJKCODESHIMS_API int32_t wrapper_from_utf8(uint32_t conversion, const char* src,
                                                      int32_t* src_len, char* dst,
                                                      int32_t* dst_len, int32_t* state,
                                                      char substitute) {
    if (conversion == cjk::kRefusedConversion)
        return cjk::kNothingConverted;
    if (const cjk::Encoding* encoding = cjk::claimed_encoding(conversion))
        return cjk::convert(*encoding, src, src_len, dst, dst_len, substitute,
                            cjk::chosen_encoder_kernel());
    return convert_from_utf8(conversion, src, src_len, dst, dst_len, state, substitute);
}
