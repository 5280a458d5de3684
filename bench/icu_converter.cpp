// ICU's ucnv_convertEx between the legacy converter and UTF-8, the way ICU
// converts between two charsets (it takes its direct UTF-8 paths where it
// has them), fed in chunks like any streaming caller.
#include <unicode/ucnv.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "converter.h"

namespace bench {
namespace {

struct CloseConverter {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterHandle = std::unique_ptr<UConverter, CloseConverter>;

ConverterHandle open_converter(const char* name) {
    UErrorCode error = U_ZERO_ERROR;
    // The handle takes ownership before the error is looked at. On failure it holds null, and
    // unique_ptr does not call the deleter for null.
    ConverterHandle converter(ucnv_open(name, &error));
    if (U_FAILURE(error))
        throw std::runtime_error(std::string("ucnv_open(\"") + name + "\"): " +
                                 u_errorName(error));
    return converter;
}

class IcuConverter final : public Converter {
public:
    // If the second converter cannot be opened, the handle of the first closes it as the exception
    // leaves.
    IcuConverter(const char* to, const char* from, std::size_t chunk)
        : to_(open_converter(to)), from_(open_converter(from)), chunk_(chunk) {}
    std::optional<std::size_t> convert(std::string_view in, std::span<char> out) override {
        // ICU's own ucnv_convert uses a pivot of this size.
        constexpr std::size_t kPivotSize = 1024;
        UChar pivot[kPivotSize];
        // Both pivot pointers live outside the loop because UTF-16 units may wait in the pivot
        // between calls.
        UChar* pivot_source = pivot;
        UChar* pivot_target = pivot;
        const char* src = in.data();
        const char* const end = src + in.size();
        char* dst = out.data();
        char* const dst_end = dst + out.size();
        bool reset = true; // a new text
        // Runs at least once, so empty input still gets a call that resets and flushes.
        do {
            const char* const chunk_end =
                src + std::min(chunk_, static_cast<std::size_t>(end - src));
            // ICU functions return at once when handed a failure code, so each call starts from a
            // clear one.
            UErrorCode error = U_ZERO_ERROR;
            // Flush is set with the last chunk. Before that, the converter itself keeps a
            // character cut by the chunk end, so `src` can still reach chunk_end and nothing is
            // read twice.
            ucnv_convertEx(to_.get(), from_.get(), &dst, dst_end, &src, chunk_end, pivot, &pivot_source,
                           &pivot_target, pivot + kPivotSize, reset, chunk_end == end, &error);
            reset = false;
            // Stops on a full output buffer. ICU's default callbacks substitute for characters
            // that cannot be converted, so those do not end the text here.
            if (U_FAILURE(error) || src != chunk_end)
                return std::nullopt;
        } while (src < end);
        return static_cast<std::size_t>(dst - out.data());
    }

private:
    ConverterHandle to_;
    ConverterHandle from_;
    std::size_t chunk_;
};

} // namespace

std::unique_ptr<Converter> make_icu_converter(Codec codec, Direction direction,
                                              std::size_t chunk) {
    const CodecInfo& info = codec_info(codec);
    if (direction == Direction::decode)
        return std::make_unique<IcuConverter>("UTF-8", info.icu_name, chunk);
    return std::make_unique<IcuConverter>(info.icu_name, "UTF-8", chunk);
}

} // namespace bench
