// cjk_detect: the encoding detector on its own, for tools/measure_detect.py
// and for trying it by hand.
//
//   cjk_detect FILE...   one line per file: "FILE: ENCODING", as --detect prints
//   cjk_detect --slices  reads records "<length>\n<bytes>" from standard input
//                        and prints one answer per record, each a whole text
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cjkconv/detect.h"

namespace {

std::string answer(const std::vector<unsigned char>& text) {
    return cjkconv::describe(cjkconv::detect_encoding(text, true));
}

bool read_file(const char* path, std::vector<unsigned char>& text) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return false;
    text.resize(cjkconv::kDetectWindow);
    text.resize(std::fread(text.data(), 1, text.size(), f));
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

int run_slices() {
    char header[32];
    std::vector<unsigned char> text;
    while (std::fgets(header, sizeof header, stdin) != nullptr) {
        char* end = nullptr;
        const unsigned long length = std::strtoul(header, &end, 10);
        if (end == header || *end != '\n') {
            std::fprintf(stderr, "cjk_detect: bad record header\n");
            return 2;
        }
        text.resize(length);
        if (std::fread(text.data(), 1, length, stdin) != length) {
            std::fprintf(stderr, "cjk_detect: record cut short\n");
            return 2;
        }
        std::printf("%s\n", answer(text).c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--slices") == 0)
        return run_slices();
    if (argc < 2) {
        std::fprintf(stderr, "usage: cjk_detect FILE... | cjk_detect --slices\n");
        return 2;
    }
    int status = 0;
    std::vector<unsigned char> text;
    for (int i = 1; i < argc; ++i) {
        if (!read_file(argv[i], text)) {
            std::fprintf(stderr, "cjk_detect: cannot read %s\n", argv[i]);
            status = 2;
            continue;
        }
        std::printf("%s: %s\n", argv[i], answer(text).c_str());
    }
    return status;
}
