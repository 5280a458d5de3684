// glibc iconv(3), fed in chunks like any streaming caller.
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>

#include "converter.h"

namespace bench {
namespace {

// iconv_open reports failure with this value, not with null.
const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);
constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

class IconvConverter final : public Converter {
public:
    IconvConverter(const char* to, const char* from, std::size_t chunk)
        : descriptor_(iconv_open(to, from)), chunk_(chunk) {
        // Throwing here means the destructor does not run, so iconv_close never sees the failed
        // descriptor.
        if (descriptor_ == kNoDescriptor)
            throw std::runtime_error(std::string("iconv_open(\"") + to + "\", \"" + from +
                                     "\") failed");
    }
    ~IconvConverter() override { iconv_close(descriptor_); }
    // A copy would close the same descriptor a second time.
    IconvConverter(const IconvConverter&) = delete;
    IconvConverter& operator=(const IconvConverter&) = delete;

    std::optional<std::size_t> convert(std::string_view in, std::span<char> out) override {
        // Drops any shift state left by the text before, including one that stopped halfway.
        iconv(descriptor_, nullptr, nullptr, nullptr, nullptr); // a new text
        // iconv's historical signature wants non-constant source pointers.
        char* src = const_cast<char*>(in.data());
        char* const end = src + in.size();
        char* dst = out.data();
        std::size_t dst_left = out.size();
        while (src < end) {
            // iconv moves `src` past what it has consumed, so each chunk is measured from there.
            // If a 256-byte chunk ends in the first byte of a pair, `src` stops at 255 and the
            // next chunk starts with that byte.
            char* const chunk_end = src + std::min(chunk_, static_cast<std::size_t>(end - src));
            std::size_t src_left = static_cast<std::size_t>(chunk_end - src);
            char* const before = src;
            // A full output buffer also arrives here, as E2BIG, and ends the text. The test of
            // `src` against `before` prevents an endless loop when a chunk is too small for one
            // character.
            if (iconv(descriptor_, &src, &src_left, &dst, &dst_left) == kFailed) {
                // EINVAL: a character cut by the end of the chunk, read
                // again with the next one.  Anything else stops the text.
                if (errno != EINVAL || chunk_end == end || src == before)
                    return std::nullopt;
            }
        }
        // With no source, iconv writes whatever is needed to return to the initial state; those
        // bytes belong to the output.
        if (iconv(descriptor_, nullptr, nullptr, &dst, &dst_left) == kFailed)
            return std::nullopt;
        return static_cast<std::size_t>(dst - out.data());
    }

private:
    iconv_t descriptor_;
    std::size_t chunk_;
};

} // namespace

std::unique_ptr<Converter> make_iconv_converter(Codec codec, Direction direction,
                                                std::size_t chunk) {
    const char* name = codec_info(codec).iconv_name;
    // Null tells the caller to leave this pair out, unlike a failed iconv_open, which throws.
    if (name == nullptr)
        return nullptr;
    if (direction == Direction::decode)
        return std::make_unique<IconvConverter>("UTF-8", name, chunk);
    return std::make_unique<IconvConverter>(name, "UTF-8", chunk);
}

} // namespace bench
