// cjk_detect: the encoding detector on its own, for tools/measure_detect.py
// and for trying it by hand.
//
//   cjk_detect FILE...   one line per file: "FILE: ENCODING", as --detect prints
//   cjk_detect --explain FILE  also the score of each reading, in nats
//   cjk_detect --slices  reads records "<length>\n<bytes>" from standard input
//                        and prints one answer per record, each a whole text
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cjkconv/detect.h"
#include "cjkconv/detect_evidence.h"
#include "cjkconv/detect_foreign.h"

namespace {

std::string answer(const std::vector<unsigned char>& text) {
    return cjkconv::describe(cjkconv::detect_encoding(text, true));
}

// Reads at most the first kDetectWindow bytes of the file, so a longer file is judged by its
// beginning. An empty file succeeds with an empty text. If the open fails, `text` keeps what the
// previous file left there, so use it only after a true return.
bool read_file(const char* path, std::vector<unsigned char>& text) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return false;
    text.resize(cjkconv::kDetectWindow);
    // The vector is first sized to the full window, then cut to the count fread returned; a short
    // count at end of file is normal, which is why ferror decides success.
    text.resize(std::fread(text.data(), 1, text.size(), f));
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Scores are held in thousandths, so 2500 prints as 2.500.
void show(const char* name, const cjkconv::detect::Evidence& e) {
    std::printf("  %-12s %9.3f  %zu characters, %zu invalid\n", name, e.score / 1000.0, e.characters,
                e.invalid);
}

void explain(const std::vector<unsigned char>& text) {
    using namespace cjkconv::detect;
    // Indexed by the Table value, so the order must match that enum and there must be a name for
    // each value below kTableCount.
    const char* names[] = {"gb2312", "big5", "uhc"};
    for (int table = 0; table < kTableCount; ++table)
        show(names[table], read_as_table(static_cast<Table>(table), false, text));
    // HZ goes through the same GB table as gb2312 above, with the flag set that the loop leaves
    // false.
    const Evidence hz = read_as_table(kGbTable, true, text);
    std::printf("  %-12s %9.3f  %zu characters, %zu invalid, %zu openings\n", "hz", hz.score / 1000.0,
                hz.characters, hz.invalid, count_hz_openings(text));
    const Utf8Form utf8 = check_utf8(text);
    std::printf("  %-12s %9.3f  %s, %zu sequences\n", "utf-8", utf8.score / 1000.0,
                utf8.valid ? "valid" : "invalid", utf8.multibyte);
    // The temporary string gives show() a C string and lives until that call returns.
    for (const ForeignReading& reading : read_foreign(text))
        show(std::string(cjkconv::foreign_name(reading.encoding)).c_str(), reading.evidence);
    std::size_t four_byte_forms = 0;
    const Evidence gbk = read_as_gbk(text, four_byte_forms);
    std::printf("  %-12s %9.3f  %zu characters, %zu invalid, %zu four-byte forms\n", "gbk/gb18030",
                gbk.score / 1000.0, gbk.characters, gbk.invalid, four_byte_forms);
}

// Records follow each other with no separator: after "5\nhello" the next byte must start a new
// length. A stray newline there would be read as a header without digits and end the run with 2.
int run_slices() {
    char header[32];
    std::vector<unsigned char> text;
    while (std::fgets(header, sizeof header, stdin) != nullptr) {
        char* end = nullptr;
        const unsigned long length = std::strtoul(header, &end, 10);
        // The newline must come right after the digits; this also catches a header too long for
        // the buffer.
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
        std::fprintf(stderr, "usage: cjk_detect [--explain] FILE... | cjk_detect --slices\n");
        return 2;
    }
    // One unreadable file makes the exit status 2, but the remaining files are still answered.
    int status = 0;
    std::vector<unsigned char> text;
    const bool explaining = std::strcmp(argv[1], "--explain") == 0;
    for (int i = explaining ? 2 : 1; i < argc; ++i) {
        if (!read_file(argv[i], text)) {
            std::fprintf(stderr, "cjk_detect: cannot read %s\n", argv[i]);
            status = 2;
            continue;
        }
        std::printf("%s: %s\n", argv[i], answer(text).c_str());
        if (explaining)
            explain(text);
    }
    return status;
}
