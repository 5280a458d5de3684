// Our library, called through its exported entry points exactly as a client
// program calls the platform's converter, and its conversion core in the
// stopping mode.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "cjkcodeshims.h"
#include "convert.h"
#include "converter.h"

namespace bench {
namespace {

using ConversionCall = int32_t (*)(uint32_t, const char*, int32_t*, char*, int32_t*, int32_t*,
                                   char);

constexpr std::size_t kMaxCount = std::numeric_limits<int32_t>::max();

class OursConverter final : public Converter {
public:
    OursConverter(ConversionCall call, std::uint32_t conversion, std::size_t chunk)
        : call_(call), conversion_(conversion), chunk_(std::min(chunk, kMaxCount)) {}

    std::optional<std::size_t> convert(std::string_view in, std::span<char> out) override {
        int32_t state = 0; // a new text
        std::size_t read = 0;
        std::size_t written = 0;
        while (read < in.size()) {
            auto src_len = static_cast<int32_t>(std::min(chunk_, in.size() - read));
            auto dst_len = static_cast<int32_t>(std::min(kMaxCount, out.size() - written));
            // The call consumes whole characters only; the next one starts
            // at what it left, as a streaming caller's does.
            if (call_(conversion_, in.data() + read, &src_len, out.data() + written, &dst_len,
                      &state, '?') != 0)
                return std::nullopt;
            read += static_cast<std::size_t>(src_len);
            written += static_cast<std::size_t>(dst_len);
        }
        return written;
    }

private:
    ConversionCall call_;
    std::uint32_t conversion_;
    std::size_t chunk_;
};

// The core in its stopping mode, handed `chunk` source bytes per call;
// the texts are valid, so a call that stops at anything but the end of
// its source or room is a failure.
class StoppingConverter final : public Converter {
public:
    StoppingConverter(const cjk::Encoding& tables, Direction direction, std::size_t chunk)
        : tables_(tables), direction_(direction), chunk_(chunk) {}

    std::optional<std::size_t> convert(std::string_view in, std::span<char> out) override {
        const auto* source = reinterpret_cast<const uchar*>(in.data());
        auto* destination = reinterpret_cast<uchar*>(out.data());
        cjk::DecodeState decoding; // a new text
        cjk::EncodeState encoding;
        std::size_t read = 0;
        std::size_t written = 0;
        while (read < in.size()) {
            const std::span<const uchar> piece(source + read, std::min(chunk_, in.size() - read));
            const std::span<uchar> room(destination + written, out.size() - written);
            const cjk::Progress p =
                direction_ == Direction::decode
                    ? cjk::decode({cjk::decoder_tables(tables_), tables_.hz_escapes}, piece, room, decoding,
                                  cjk::kStopAtErrors)
                    : cjk::encode({&tables_}, piece, room, encoding, cjk::kStopAtErrors);
            if (p.stop != cjk::Stop::source_used_up && p.stop != cjk::Stop::incomplete)
                return std::nullopt;
            if (p.consumed == 0)
                return std::nullopt;
            read += p.consumed;
            written += p.written;
        }
        return written;
    }

private:
    const cjk::Encoding& tables_;
    Direction direction_;
    std::size_t chunk_;
};

} // namespace

std::unique_ptr<Converter> make_stopping_converter(Codec codec, Direction direction,
                                                   std::size_t chunk) {
    const CodecInfo& info = codec_info(codec);
    if (direction == Direction::encode && !info.encodable)
        return nullptr;
    return std::make_unique<StoppingConverter>(*cjk::claimed_encoding(info.conversion), direction,
                                               chunk);
}

std::unique_ptr<Converter> make_ours_converter(Codec codec, Direction direction,
                                               std::size_t chunk) {
    const CodecInfo& info = codec_info(codec);
    if (direction == Direction::encode && !info.encodable)
        return nullptr;
    ConversionCall call = direction == Direction::decode ? wrapper_to_utf8 : wrapper_from_utf8;
    return std::make_unique<OursConverter>(call, info.conversion, chunk);
}

} // namespace bench
