/* libcjkcodeshims: GB 2312 (with HZ), Big5 (code page 950) and Unified Hangul
 * Code (code page 949) to and from UTF-8, as drop-in replacements for the
 * platform's convert_to_utf8 / convert_from_utf8.
 *
 * Conversion numbers: 4 Big5; 6 and 20 UHC; 16 and 17 GB 2312 (HZ escapes
 * honoured when decoding); 18 refused (-1); every other number is passed to
 * libtextencoding.so unchanged.
 *
 * Calling contract, both directions:
 *   *src_len / *dst_len hold the bytes available / free on entry and the
 *   bytes consumed / written on return 0.  -1 means nothing was converted and
 *   both counts are as passed in.  Only whole characters are consumed and
 *   written; call again with the rest to continue.
 *   *state starts at 0 for a text and is handed back untouched between calls
 *   of wrapper_to_utf8 (it records an open HZ section); wrapper_from_utf8
 *   neither reads nor writes it for the numbers it claims.
 *   substitute replaces each character that cannot be converted.
 */
#ifndef CJKCODESHIMS_H
#define CJKCODESHIMS_H

#include <stdint.h>

#if defined(CJKCODESHIMS_BUILDING)
#define CJKCODESHIMS_API __attribute__((visibility("default")))
#else
#define CJKCODESHIMS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

CJKCODESHIMS_API int32_t wrapper_to_utf8(uint32_t conversion, const char* src, int32_t* src_len,
                                         char* dst, int32_t* dst_len, int32_t* state,
                                         char substitute);

CJKCODESHIMS_API int32_t wrapper_from_utf8(uint32_t conversion, const char* src, int32_t* src_len,
                                           char* dst, int32_t* dst_len, int32_t* state,
                                           char substitute);

#ifdef __cplusplus
}
#endif

#endif
