/* Stand-in for the platform's text-conversion library, libtextencoding.so.
 * It has the platform's two conversion calls; of the platform's encodings it
 * knows only conversion number 0 (ISO-8859-1) and refuses every other
 * number with -1, touching nothing. */
#ifndef TEXTENCODING_H
#define TEXTENCODING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t uint32;
typedef int32_t int32;
typedef int32_t status_t;
typedef unsigned char uchar;

#define B_SUBSTITUTE 0x1A
#define B_ISO1_CONVERSION 0

#if defined(TEXTENCODING_BUILDING)
#define TEXTENCODING_API __attribute__((visibility("default")))
#else
#define TEXTENCODING_API
#endif

TEXTENCODING_API status_t convert_to_utf8(uint32 conversion, const char* src, int32* src_len,
                                          char* dst, int32* dst_len, int32* state,
                                          char substitute);

TEXTENCODING_API status_t convert_from_utf8(uint32 conversion, const char* src, int32* src_len,
                                            char* dst, int32* dst_len, int32* state,
                                            char substitute);

#ifdef __cplusplus
}
#endif

#endif
