/* Test-only LD_PRELOAD library: stands in for a faulty conversion library
 * whose two functions convert nothing, whatever they are given, so that a
 * test can see cjkconv report it instead of waiting forever or ending the
 * text short. */
#include <stdint.h>

#define REFUSE(name)                                                                    \
    __attribute__((visibility("default"))) int32_t name(                                \
        uint32_t conversion, const char* src, int32_t* src_len, char* dst,               \
        int32_t* dst_len, int32_t* state, char substitute) {                             \
        (void)conversion, (void)src, (void)src_len, (void)dst, (void)dst_len, (void)state, \
            (void)substitute;                                                           \
        return -1;                                                                      \
    }

REFUSE(wrapper_to_utf8)
REFUSE(wrapper_from_utf8)
