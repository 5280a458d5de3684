/* textconv-client: an ordinary client of the platform's text-conversion
 * library.  It knows nothing of libcjkcodeshims: it converts standard input
 * to standard output with convert_to_utf8 or convert_from_utf8 from
 * libtextencoding.so.
 *
 *     textconv-client to|from CONVERSION <input >output
 *
 * "to" converts from the encoding numbered CONVERSION into UTF-8, "from"
 * converts UTF-8 into it.  Exit status 0 when all of the input was
 * converted, 1 when the conversion stopped, 2 for a bad command line.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "textencoding.h"

typedef status_t (*conversion_call)(uint32, const char*, int32*, char*, int32*, int32*, char);

static int write_all(const char* bytes, int32 count) {
    while (count > 0) {
        const ssize_t written = write(STDOUT_FILENO, bytes, (size_t)count);
        if (written <= 0)
            return 0;
        bytes += written;
        count -= (int32)written;
    }
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 3 || (strcmp(argv[1], "to") != 0 && strcmp(argv[1], "from") != 0)) {
        fputs("usage: textconv-client to|from CONVERSION <input >output\n", stderr);
        return 2;
    }
    const conversion_call convert = strcmp(argv[1], "to") == 0 ? convert_to_utf8 : convert_from_utf8;
    const uint32 conversion = (uint32)strtoul(argv[2], NULL, 0);

    static char input[65536];
    static char output[4 * sizeof input];
    int32 held = 0;     /* bytes at the front of input not converted yet */
    int32 state = 0;    /* handed back unchanged from call to call */
    long long offset = 0;
    int at_end = 0;

    while (!at_end) {
        const ssize_t count = read(STDIN_FILENO, input + held, sizeof input - (size_t)held);
        if (count <= 0)
            at_end = 1;
        else
            held += (int32)count;
        /* Convert while the library makes progress; what it leaves waits for
         * more input. */
        while (held > 0) {
            int32 source_count = held, output_count = (int32)sizeof output;
            if (convert(conversion, input, &source_count, output, &output_count, &state,
                        B_SUBSTITUTE) != 0)
                break;
            if (!write_all(output, output_count)) {
                perror("textconv-client: write");
                return 1;
            }
            memmove(input, input + source_count, (size_t)(held - source_count));
            held -= source_count;
            offset += source_count;
        }
    }
    if (held > 0) {
        fprintf(stderr, "textconv-client: conversion %u stopped at input offset %lld\n",
                conversion, offset);
        return 1;
    }
    return 0;
}
