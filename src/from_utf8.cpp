// Placeholder until the encoder lands: every number goes to the platform.
#include "cjkcodeshims.h"
#include "textencoding.h"

extern "C" CJKCODESHIMS_API int32_t wrapper_from_utf8(uint32_t conversion, const char* src,
                                                    int32_t* src_len, char* dst, int32_t* dst_len,
                                                    int32_t* state, char substitute) {
    return convert_from_utf8(conversion, src, src_len, dst, dst_len, state, substitute);
}
