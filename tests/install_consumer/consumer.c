/* Converts Big5 to UTF-8 and back through the installed library and exits
 * 0 when both come out right. */
#include <stdio.h>
#include <string.h>

#include <cjkcodeshims.h>

int main(void) {
    const char big5[] = "\xA4\xA4\xA4\xE5 OK";       /* "中文 OK" */
    const char utf8[] = "\xE4\xB8\xAD\xE6\x96\x87 OK";
    char out[32];
    int32_t in_count = (int32_t)strlen(big5), out_count = sizeof out, state = 0;
    if (wrapper_to_utf8(4, big5, &in_count, out, &out_count, &state, '?') != 0 ||
        out_count != (int32_t)strlen(utf8) || memcmp(out, utf8, strlen(utf8)) != 0) {
        fputs("consumer: Big5 did not decode\n", stderr);
        return 1;
    }
    in_count = (int32_t)strlen(utf8);
    out_count = sizeof out;
    if (wrapper_from_utf8(4, utf8, &in_count, out, &out_count, &state, '?') != 0 ||
        out_count != (int32_t)strlen(big5) || memcmp(out, big5, strlen(big5)) != 0) {
        fputs("consumer: Big5 did not encode\n", stderr);
        return 1;
    }
    puts("consumer: ok");
    return 0;
}
