/*
 * Defines the two platform conversion functions so that they convert nothing: each hands its
 * arguments to a shared recorder, which stores them in that direction's record and returns a
 * preset result. Tests read the records through references, so what they hold changes with the
 * next call or reset. The records and the result are plain globals that outlive a test, so reset
 * is needed between tests that count calls or rely on the default result.
 */
#include "fake_platform.h"

#include "textencoding.h"

namespace fake_platform {
namespace {

constexpr std::int32_t kDefaultResult = 0x5A5A;

Call to_call;
Call from_call;
std::int32_t next_result = kDefaultResult;

status_t record(Call& call, uint32 conversion, const char* src, int32* src_len, char* dst,
                int32* dst_len, int32* state, char substitute) {
    // The old count is read before the record is overwritten, so the count grows while the other
    // fields show the latest call alone. Pointers are kept as passed, not what they point to.
    call = Call{call.count + 1, conversion, src, src_len, dst, dst_len, state, substitute};
    return next_result;
}

} // namespace

Call& to_utf8() { return to_call; }
Call& from_utf8() { return from_call; }
void set_result(std::int32_t result) { next_result = result; }
void reset() {
    to_call = Call{};
    from_call = Call{};
    next_result = kDefaultResult;
}

} // namespace fake_platform

extern "C" status_t convert_to_utf8(uint32 conversion, const char* src, int32* src_len, char* dst,
                                    int32* dst_len, int32* state, char substitute) {
    return fake_platform::record(fake_platform::to_call, conversion, src, src_len, dst, dst_len,
                                 state, substitute);
}

extern "C" status_t convert_from_utf8(uint32 conversion, const char* src, int32* src_len,
                                      char* dst, int32* dst_len, int32* state, char substitute) {
    return fake_platform::record(fake_platform::from_call, conversion, src, src_len, dst, dst_len,
                                 state, substitute);
}
