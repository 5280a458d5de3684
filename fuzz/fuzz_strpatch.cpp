// libFuzzer target: strpatch's substitution core, driven cycle by cycle the
// way the tool drives it, with reads of sizes taken from the input.  An
// input is read as
//
//   byte 0       search length - 1 (so 1 to 256, held at 255)
//   byte 1       bit 0 set: fold the text and search bytes onto "ab", which
//                makes occurrences and near misses common
//   then         the search string and the replacement, length bytes each
//   byte         how many read sizes follow (mod 32)
//   2 bytes each a read size (little-endian, 0 read as 1); the last repeats
//   the rest     the input text
//
// missing bytes reading as 0.  Whatever the reads, the output and the count
// must equal one leftmost, non-overlapping replacement over the whole text,
// and every cycle must keep its own promises, through every search kernel
// the processor runs (the plain scan among them), each on its own.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sanitizer/common_interface_defs.h>

#include "strpatch_core.h"

namespace {

[[noreturn]] void finding(strpatch::SearchKernel kernel, const char* what) {
    std::fprintf(stderr, "contract broken by the %s search: %s\n", strpatch::kernel_name(kernel),
                 what);
    __sanitizer_report_error_summary(what);
    std::abort();
}

struct Input {
    std::string search, replacement, text;
    std::vector<std::int32_t> reads;
};

Input parse(const std::uint8_t* data, std::size_t size) {
    std::size_t pos = 0;
    auto next = [&]() -> std::uint8_t { return pos < size ? data[pos++] : (pos++, 0); };
    Input in;
    const std::int32_t length = std::min<std::int32_t>(next() + 1, strpatch::kMaxStringLength);
    const bool fold = next() & 1;
    auto fold_byte = [&](std::uint8_t b) { return static_cast<char>(fold ? 'a' + (b & 1) : b); };
    for (std::int32_t i = 0; i < length; ++i)
        in.search += fold_byte(next());
    for (std::int32_t i = 0; i < length; ++i)
        in.replacement += static_cast<char>(next());
    const int reads = next() % 32;
    for (int i = 0; i < reads; ++i) {
        const std::int32_t lo = next(), hi = next();
        in.reads.push_back(std::max(1, lo | hi << 8));
    }
    if (in.reads.empty())
        in.reads.push_back(strpatch::kBufferSize);
    for (; pos < size; ++pos)
        in.text += fold_byte(data[pos]);
    return in;
}

// The plain definition: leftmost occurrences, never overlapping.
std::pair<std::string, std::int64_t> reference(const Input& in) {
    std::string out;
    std::int64_t count = 0;
    const std::size_t n = in.search.size();
    for (std::size_t i = 0; i < in.text.size();)
        if (in.text.compare(i, n, in.search) == 0) {
            out += in.replacement;
            i += n;
            ++count;
        } else {
            out += in.text[i++];
        }
    return {out, count};
}

void check_search(strpatch::SearchKernel kernel, const Input& in) {
    if (in.text.empty())
        return;
    // An exactly-sized copy, so the sanitizer sees any read outside it.
    std::unique_ptr<char[]> text(new char[in.text.size()]);
    std::memcpy(text.get(), in.text.data(), in.text.size());
    const char* found = strpatch::kernel_entries(kernel).find(
        text.get(), static_cast<std::int32_t>(in.text.size()), in.search.data(),
        static_cast<std::int32_t>(in.search.size()));
    const std::size_t at = in.text.find(in.search);
    if ((at == std::string::npos) != (found == nullptr) ||
        (found && static_cast<std::size_t>(found - text.get()) != at))
        finding(kernel, "a kernel's search did not find the leftmost occurrence");
}

// The tool's cycles through one kernel; the output and the capped count.
std::pair<std::string, std::int32_t> run_cycles(strpatch::SearchKernel kernel, const Input& in) {
    const auto length = static_cast<std::int32_t>(in.search.size());
    std::string output;
    std::int32_t replacements = 0;
    std::string carry;
    std::size_t pos = 0, read_index = 0;
    while (pos < in.text.size()) {
        // One read behind the carry, as large as the next read size allows.
        const std::int32_t wanted = in.reads[std::min(read_index++, in.reads.size() - 1)];
        const std::size_t got = std::min<std::size_t>(
            {static_cast<std::size_t>(wanted), static_cast<std::size_t>(strpatch::kBufferSize),
             in.text.size() - pos});
        const std::string window = carry + in.text.substr(pos, got);
        pos += got;
        const auto fill = static_cast<std::int32_t>(window.size());

        // An exactly-sized copy, patched in place, so the sanitizer sees any
        // access outside the window.
        std::unique_ptr<char[]> window_copy(new char[fill]);
        std::memcpy(window_copy.get(), window.data(), fill);
        const strpatch::CycleResult cycle = strpatch::substitute_cycle(
            kernel, window_copy.get(), fill, in.search.data(), in.replacement.data(), length);
        const char* const out = window_copy.get();

        if (cycle.carry_length < 0 || cycle.carry_length >= length || cycle.carry_length > fill)
            finding(kernel, "carry longer than the search string allows");
        if (cycle.output_length != fill - cycle.carry_length)
            finding(kernel, "output and carry do not add up to the window");
        if (cycle.replacements < 0 || cycle.replacements > fill / length)
            finding(kernel, "replacement count out of range");
        if (window.compare(cycle.output_length, std::string::npos, out + cycle.output_length,
                           static_cast<std::size_t>(cycle.carry_length)) != 0)
            finding(kernel, "carry differs from the input as read");
        carry = window.substr(fill - cycle.carry_length);
        if (in.search.compare(0, carry.size(), carry) != 0)
            finding(kernel, "carry is not the start of the search string");
        output.append(out, cycle.output_length);
        replacements = strpatch::add_replacements(replacements, cycle.replacements);
    }
    output += carry; // written unchanged at the end of input
    return {output, replacements};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input in = parse(data, size);
    const auto [want, count] = reference(in);
    for (strpatch::SearchKernel kernel : strpatch::kAllSearchKernels) {
        if (!strpatch::kernel_available(kernel))
            continue;
        check_search(kernel, in);
        const auto [output, replacements] = run_cycles(kernel, in);
        if (output != want)
            finding(kernel, "output differs from one replacement over the whole input");
        if (replacements != std::min<std::int64_t>(count, strpatch::kMaxReportedCount))
            finding(kernel, "capped count differs");
    }
    return 0;
}
