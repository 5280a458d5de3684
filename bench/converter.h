// The engines under comparison, each behind one interface: set up once for a
// codec and a direction, then run over whole texts as often as the timing
// loop wants.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "codec.h"

namespace bench {

// `ours` is the exported wrappers (the platform's conversion call, which
// substitutes); `stopping` the conversion core in its stopping mode, as
// cjkconv and iconv(3) callers use it.
enum class Engine { ours, stopping, iconv, icu, memcpy };
inline constexpr Engine kEngines[] = {Engine::ours, Engine::stopping, Engine::iconv, Engine::icu,
                                      Engine::memcpy};

std::string_view engine_name(Engine engine);
std::optional<Engine> engine_by_name(std::string_view name);

class Converter {
public:
    virtual ~Converter() = default;

    // Converts all of `in` into `out`, handing the engine at most `chunk`
    // source bytes per call the way a streaming caller does.  Returns the
    // bytes written, or nullopt when the engine stopped before the end.
    virtual std::optional<std::size_t> convert(std::string_view in, std::span<char> out) = 0;
};

// Room enough for any engine's output from `in_size` bytes, substitutions
// included.
std::size_t output_room(std::size_t in_size);

// Null when the engine does not handle the codec in that direction.  Throws
// std::runtime_error when a peer cannot open a converter it should have.
std::unique_ptr<Converter> make_converter(Engine engine, Codec codec, Direction direction,
                                          std::size_t chunk);

std::unique_ptr<Converter> make_ours_converter(Codec codec, Direction direction,
                                               std::size_t chunk);
std::unique_ptr<Converter> make_stopping_converter(Codec codec, Direction direction,
                                                   std::size_t chunk);
std::unique_ptr<Converter> make_iconv_converter(Codec codec, Direction direction,
                                                std::size_t chunk);
std::unique_ptr<Converter> make_icu_converter(Codec codec, Direction direction,
                                              std::size_t chunk);

} // namespace bench
