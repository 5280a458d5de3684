// The body shared by the two conversion fuzzers.  An input is read as
//
//   byte 0       conversion number: 4, 6, 16, 17, 20 or 18, by its value mod 6
//   bytes 1-4    the initial state word, little-endian, any 32-bit value
//   byte 5       the substitute byte
//   byte 6       how many chunk steps follow (mod 32)
//   2 bytes each a step: source bytes made available, room for the call
//   the rest     the text
//
// missing bytes reading as 0.  The text is converted once in one call and
// once as a stream that follows the steps and then drains the rest; every
// call is checked against the calling contract, and the two results must
// agree.  Every kernel the machine has must then do, call by call, what
// the scalar core does (kernel_diff.h).  Any broken promise aborts, which libFuzzer reports as a finding.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <sanitizer/common_interface_defs.h>

#include "conversion_driver.h"
#include "kernel_diff.h"

namespace fuzz {

inline constexpr std::uint32_t kNumbers[] = {4, 6, 16, 17, 20, 18};
inline constexpr std::size_t kHeaderBytes = 7;

struct Step {
    std::int32_t source_bytes;
    std::int32_t room;
};

struct Input {
    std::uint32_t conversion = 4;
    std::int32_t state = 0;
    char substitute = 0;
    std::vector<Step> steps;
    std::string_view text;
};

inline Input parse(const std::uint8_t* data, std::size_t size) {
    auto at = [&](std::size_t i) -> std::uint8_t { return i < size ? data[i] : 0; };
    Input in;
    in.conversion = kNumbers[at(0) % std::size(kNumbers)];
    in.state = static_cast<std::int32_t>(at(1) | at(2) << 8 | at(3) << 16 |
                                         static_cast<std::uint32_t>(at(4)) << 24);
    in.substitute = static_cast<char>(at(5));
    const std::size_t steps = at(6) % 32;
    std::size_t pos = kHeaderBytes;
    for (std::size_t i = 0; i < steps; ++i, pos += 2)
        in.steps.push_back({at(pos), at(pos + 1)});
    if (pos < size)
        in.text = std::string_view(reinterpret_cast<const char*>(data) + pos, size - pos);
    return in;
}

[[noreturn]] inline void finding(const std::string& what) {
    std::fprintf(stderr, "contract broken: %s\n", what.c_str());
    // Also through the sanitizer's report stream, which stays open when
    // the fuzzer is run with -close_fd_mask=2 to silence the decoder's
    // state message.
    __sanitizer_report_error_summary(what.c_str());
    std::abort();
}

// Number 18 is refused in both directions with nothing touched.
inline void check_refused(driver::Direction dir, const Input& in) {
    std::vector<char> dst(16, static_cast<char>(driver::kFill));
    std::int32_t src_len = static_cast<std::int32_t>(in.text.size()), dst_len = 16, state = in.state;
    const std::int32_t result =
        driver::call(dir, in.conversion, in.text.data(), &src_len, dst.data(), &dst_len, &state, in.substitute);
    if (result != -1 || src_len != static_cast<std::int32_t>(in.text.size()) || dst_len != 16 ||
        state != in.state)
        finding("number 18 was not refused untouched");
    for (char c : dst)
        if (static_cast<unsigned char>(c) != driver::kFill)
            finding("number 18 wrote to the destination");
}

inline int run(driver::Direction dir, const std::uint8_t* data, std::size_t size) {
    const Input in = parse(data, size);
    if (in.conversion == driver::kRefusedNumber) {
        check_refused(dir, in);
        return 0;
    }
    driver::Caller caller(dir, in.conversion, in.substitute);
    const driver::Outcome whole = caller.one_call(in.text, in.state);
    if (!whole.violation.empty())
        finding(whole.violation);

    driver::Outcome streamed;
    streamed.state = in.state;
    const auto end = static_cast<std::int64_t>(in.text.size());
    std::int64_t pos = 0, avail_end = 0;
    std::int32_t room = 1;
    for (const Step& step : in.steps) {
        avail_end = std::min(end, avail_end + step.source_bytes);
        room = step.room;
        std::int32_t consumed = 0;
        caller.checked_call(in.text.data() + pos, static_cast<std::int32_t>(avail_end - pos), room,
                            streamed, &consumed);
        pos += consumed;
        if (!streamed.violation.empty())
            finding(streamed.violation);
    }
    caller.drain(in.text, pos, end, room > 0 ? room : 1, streamed, false);
    const std::string diff = driver::compare(dir, in.text, streamed, whole);
    if (!diff.empty())
        finding(diff);

    // Every kernel against the scalar core, over the same calls, then over
    // one call with room for all.
    const auto kdir = dir == driver::Direction::ToUtf8 ? kernels::Direction::ToUtf8
                                                       : kernels::Direction::FromUtf8;
    const std::string kernel_diff = kernels_against_scalar(
        kdir, in.conversion, in.text, in.state, in.substitute, in.steps,
        static_cast<std::int32_t>(in.text.size() * 3 + 8));
    if (!kernel_diff.empty())
        finding(kernel_diff);
    return 0;
}

} // namespace fuzz
