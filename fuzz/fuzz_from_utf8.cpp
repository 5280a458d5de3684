// libFuzzer target: the encoder through wrapper_from_utf8 (see conversion_fuzz.h).
#include "conversion_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::run(driver::Direction::FromUtf8, data, size);
}
