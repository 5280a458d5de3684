#include "codec.h"

namespace bench {
namespace {

// ICU's canonical names: "windows-950" and "windows-949" are ambiguous
// aliases of these.  ICU's "GB2312" is ibm-1383, plain EUC-CN.
constexpr CodecInfo kCodecs[] = {
    {Codec::gb2312, "gb2312", 16, "EUC-CN", "GB2312", true},
    {Codec::hz, "hz", 16, nullptr, "HZ", false},
    {Codec::big5, "big5", 4, "CP950", "windows-950-2000", true},
    {Codec::uhc, "uhc", 20, "CP949", "windows-949-2000", true},
};

} // namespace

const CodecInfo& codec_info(Codec codec) {
    for (const CodecInfo& info : kCodecs)
        if (info.codec == codec)
            return info;
    return kCodecs[0]; // unreachable: every enumerator is listed
}

std::optional<Codec> codec_by_name(std::string_view name) {
    for (const CodecInfo& info : kCodecs)
        if (info.name == name)
            return info.codec;
    return std::nullopt;
}

std::string_view direction_name(Direction direction) {
    return direction == Direction::decode ? "decode" : "encode";
}

} // namespace bench
