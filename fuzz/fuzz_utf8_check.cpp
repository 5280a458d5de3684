// cjkconv's vector UTF-8 validators against its scalar check: on any
// bytes, the well-formed front part that a validator finds is well-formed
// and ends close before the first bad sequence, and the check stage stops
// at, or replaces, exactly what it does with the baseline.  The first byte
// says where the text is cut in two and whether -c replaces.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cjkconv/utf8_check.h"
#include "utf8/utf8_prefix.h"
#include "utf8/utf8_sequence.h"

namespace {

// Gathers everything the stage passes on, so two runs can be compared byte for byte. Both calls
// return a default status, so the sink reports no failure of its own.
class StringSink final : public cjkconv::Sink {
public:
    cjkconv::StreamStatus put(std::span<const char> bytes) override {
        text.append(bytes.data(), bytes.size());
        return {};
    }
    cjkconv::StreamStatus finish() override { return {}; }
    std::string text;
};

struct Checked {
    cjkconv::StreamStatus status;
    std::string text;
    bool same(const Checked& other) const {
        return status.kind == other.status.kind && status.offset == other.status.offset &&
               status.bytes == other.status.bytes && status.byte_count == other.status.byte_count &&
               text == other.text;
    }
};

// Runs one text through a fresh stage in two pieces split at `cut`; either piece may be empty. A
// status that is not ok skips the remaining calls, but the text gathered up to then is still
// returned, so how much came out before a stop is compared too.
Checked check(const std::string& text, std::size_t cut, bool substitute,
              cjk::Utf8PrefixFunction prefix) {
    std::vector<char> buffer(256);
    StringSink sink;
    cjkconv::Replacement replacement =
        substitute ? cjkconv::Replacement("?") : cjkconv::Replacement();
    cjkconv::Utf8CheckStage stage(replacement, buffer, sink, prefix);
    cjkconv::StreamStatus status = stage.put({text.data(), cut});
    if (status.ok())
        status = stage.put({text.data() + cut, text.size() - cut});
    if (status.ok())
        status = stage.finish();
    return {status, sink.text};
}

// Walks sequence by sequence and returns the offset of the first one not classed as valid, or
// `size` when there is none.
std::size_t first_bad(const unsigned char* bytes, std::size_t size) {
    for (std::size_t at = 0; at < size;) {
        const cjk::Utf8Sequence found = cjk::classify_utf8({bytes + at, size - at});
        if (found.kind != cjk::Utf8Sequence::Kind::valid)
            return at;
        at += found.length;
    }
    return size;
}

[[noreturn]] void broken(const char* validator, const char* what) {
    std::fprintf(stderr, "contract broken: %s: %s\n", validator, what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool substitute = data[0] & 1;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // The upper seven bits times 7, modulo size + 1, so a cut at either end is possible: first
    // byte 0x0B with 20 bytes of text gives 5 * 7 % 21 = 14.
    const std::size_t cut = text.empty() ? 0 : (data[0] >> 1) * 7 % (text.size() + 1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t stop = first_bad(bytes, text.size());
    // Entry 0 is the baseline, which is why the loop starts at entry 1.
    const Checked expected = check(text, cut, substitute, cjk::utf8_validators()[0].prefix);
    for (const cjk::Utf8Validator& validator : cjk::utf8_validators().subspan(1)) {
        if (!validator.available())
            continue;
        const std::size_t found = validator.prefix(bytes, text.size());
        // The second test catches a front part that ends inside a sequence: for 'a' E4 B8 AD,
        // `stop` is 4, and a `found` of 2 passes the first test, but `first_bad` over those 2
        // bytes gives 1.
        if (found > stop || first_bad(bytes, found) != found)
            broken(validator.name, "the front part is not well-formed");
        // The unsigned difference cannot wrap, since `found > stop` has already aborted.
        if (stop - found >= cjk::kUtf8PrefixLag)
            broken(validator.name, "the front part ends too far before the first bad sequence");
        if (!check(text, cut, substitute, validator.prefix).same(expected))
            broken(validator.name, "the check stage differs from the scalar check");
    }
    return 0;
}
