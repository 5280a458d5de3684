// Runs a fuzz target over saved inputs without libFuzzer, so that the
// committed corpora are a test on every build, the cross builds run under
// emulation included.  Each argument is an input file or a folder of them
// (taken in name order).  A broken promise aborts inside the target, as
// under the fuzzer; a replay that finds no input at all fails too.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

#if !defined(CJK_REPLAY_WITH_SANITIZER)
// The targets report a finding through the sanitizer's stream as well as on
// standard error; without a sanitizer the message on standard error is all.
extern "C" void __sanitizer_report_error_summary(const char*) {}
#endif

namespace {

std::vector<std::filesystem::path> inputs_of(const std::filesystem::path& argument) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(argument)) {
        for (const auto& entry : std::filesystem::directory_iterator(argument))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
    } else {
        files.push_back(argument);
    }
    return files;
}

bool replay(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
        return false;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    // A copy of exactly the input's size, as libFuzzer hands it over, so
    // that a sanitizer build sees a read past its end.
    const auto data = std::make_unique<std::uint8_t[]>(bytes.size() + (bytes.empty() ? 1 : 0));
    std::copy(bytes.begin(), bytes.end(), data.get());
    LLVMFuzzerTestOneInput(data.get(), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i)
        for (const auto& file : inputs_of(argv[i])) {
            if (!replay(file))
                return 1;
            ++replayed;
        }
    if (replayed == 0) {
        std::fprintf(stderr, "replay: no inputs in the arguments\n");
        return 1;
    }
    std::printf("%zu inputs replayed, no finding\n", replayed);
    return 0;
}
