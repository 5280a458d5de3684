/*
 * Maps engines to names and back, and hands each engine to the factory that builds its converter.
 * The memcpy engine is implemented here and ignores codec, direction and chunk.
 */
#include "converter.h"

#include <algorithm>
#include <cstring>

namespace bench {
namespace {

// The ceiling: the same bytes copied, no conversion at all.
class MemcpyConverter final : public Converter {
public:
    std::optional<std::size_t> convert(std::string_view in, std::span<char> out) override {
        if (in.size() > out.size())
            return std::nullopt;
        std::memcpy(out.data(), in.data(), in.size());
        return in.size();
    }
};

// Indexed by the numeric value of Engine, so the order must follow the enum.
constexpr std::string_view kEngineNames[] = {"ours", "stopping", "iconv", "ICU", "memcpy"};

} // namespace

std::string_view engine_name(Engine engine) { return kEngineNames[static_cast<int>(engine)]; }

std::optional<Engine> engine_by_name(std::string_view name) {
    for (Engine engine : kEngines) {
        std::string_view known = engine_name(engine);
        // Setting bit 0x20 folds letter case, so "icu" finds "ICU". The sizes are compared first
        // because std::equal reads as many characters from `name` as `known` has.
        if (known.size() == name.size() &&
            std::equal(known.begin(), known.end(), name.begin(),
                       [](char a, char b) { return (a | 0x20) == (b | 0x20); }))
            return engine;
    }
    return std::nullopt;
}

// The constant 64 leaves room even for empty input; 2 bytes get 70.
std::size_t output_room(std::size_t in_size) {
    // A lone byte can become U+FFFD (3 bytes) in ICU; nothing grows more.
    return 3 * in_size + 64;
}

std::unique_ptr<Converter> make_converter(Engine engine, Codec codec, Direction direction,
                                          std::size_t chunk) {
    switch (engine) {
    case Engine::ours:
        return make_ours_converter(codec, direction, chunk);
    case Engine::stopping:
        return make_stopping_converter(codec, direction, chunk);
    case Engine::iconv:
        return make_iconv_converter(codec, direction, chunk);
    case Engine::icu:
        return make_icu_converter(codec, direction, chunk);
    case Engine::memcpy:
        return std::make_unique<MemcpyConverter>();
    }
    // A null from a factory above means an unsupported pair, so callers must test for it.
    return nullptr;
}

} // namespace bench
