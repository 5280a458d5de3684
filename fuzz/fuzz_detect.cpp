// The encoding detector on any bytes: it reads no byte outside them, and a
// caller that streams, asking with a prefix and then with as many bytes as
// it was told to get, ends with the answer the whole text gets at once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "cjkconv/detect.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const unsigned char> text(data, size);
    const cjkconv::Detection whole = cjkconv::detect_encoding(text, true);
    const std::string answer = cjkconv::describe(whole);
    if (whole.verdict == cjkconv::Detection::Verdict::need_more || answer.empty()) {
        std::fprintf(stderr, "contract broken: no answer for the whole text\n");
        std::abort();
    }
    std::size_t have = std::min<std::size_t>(size, 1000);
    for (;;) {
        const cjkconv::Detection part = cjkconv::detect_encoding(text.first(have), have == size);
        if (part.verdict != cjkconv::Detection::Verdict::need_more) {
            if (cjkconv::describe(part) != answer) {
                std::fprintf(stderr, "contract broken: after %zu bytes '%s', whole '%s'\n", have,
                             cjkconv::describe(part).c_str(), answer.c_str());
                std::abort();
            }
            return 0;
        }
        if (part.bytes_wanted <= have || part.bytes_wanted > cjkconv::kDetectWindow) {
            std::fprintf(stderr, "contract broken: asked for %zu bytes with %zu\n", part.bytes_wanted, have);
            std::abort();
        }
        have = std::min(part.bytes_wanted, size);
    }
}
