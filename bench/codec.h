// The encodings the benchmark measures and what each engine calls them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace bench {

enum class Codec { gb2312, hz, big5, uhc };
enum class Direction { decode, encode };

struct CodecInfo {
    Codec codec;
    std::string_view name;    // as written in the corpus manifest
    std::uint32_t conversion; // our conversion number
    const char* iconv_name;   // glibc iconv's name, null where it has none
    const char* icu_name;     // ICU's converter name
    bool encodable;           // our encoder writes it (HZ is decoded only)
};

const CodecInfo& codec_info(Codec codec);
std::optional<Codec> codec_by_name(std::string_view name);
std::string_view direction_name(Direction direction);

} // namespace bench
