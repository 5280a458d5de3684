// cjk_bench: decode and encode throughput of our library beside glibc iconv
// and ICU, on the same bytes held in memory, with memcpy as the ceiling.
// Every engine's output is checked against the text's other form before
// anything is timed; a run with any difference times nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "converter.h"
#include "generate.h"
#include "report.h"
#include "text.h"

namespace bench {
namespace {

// The defaults named here are set in Options and in run(), and the lower limit of --chunk in
// parse_options. Change them together.
constexpr const char* kUsage =
    "usage: cjk_bench [benchmark flags] [options] [MANIFEST | FOLDER]...\n"
    "\n"
    "Without texts it generates its own: for GB 2312, HZ, Big5 and UHC, one\n"
    "mostly CJK and one mostly ASCII.  MANIFEST is a tab-separated list of\n"
    "legacy file, codec (gb2312, hz, big5, uhc) and UTF-8 file; a FOLDER\n"
    "stands for its manifest.tsv (the benchmark corpus is one).\n"
    "\n"
    "options:\n"
    "  --text CODEC LEGACY UTF8  one pair of files (may be repeated)\n"
    "  --engines=LIST            comma-separated: ours,stopping,iconv,icu,memcpy (default all)\n"
    "  --chunk=BYTES             source bytes handed over per call (default 65536, min 256)\n"
    "  --size=BYTES              size of each generated text (default 2000000)\n"
    "  --seed=N                  seed of the generated texts (default 1)\n"
    "  --check-only              check that the engines agree, time nothing\n"
    "  --save-texts=FOLDER       also write the texts and a manifest.tsv there\n"
    "\n"
    "Defaults passed to Google Benchmark, overridden by your own flags:\n"
    "  --benchmark_repetitions=5 --benchmark_min_time=0.1\n"
    "  --benchmark_enable_random_interleaving=true\n"
    "Exit status: 0 done, 1 engines disagree, 2 bad arguments or files.\n";

struct Options {
    std::vector<Text> texts;
    std::vector<Engine> engines{std::begin(kEngines), std::end(kEngines)};
    std::size_t chunk = 65536;
    std::size_t size = 2'000'000;
    std::uint64_t seed = 1;
    bool check_only = false;
    std::string save_folder;
};

// Kept apart from other errors so that run() can print the usage text for a bad command line but
// not for a file that fails to load.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

template <typename Number> Number parse_number(std::string_view flag, std::string_view text) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be a number that fits the type. "64k" stops at the k, an empty value
    // has no digits, and an unsigned type takes no minus sign, so all three throw.
    if (error != std::errc() || end != text.data() + text.size())
        throw UsageError(std::string(flag) + " wants a number, not \"" + std::string(text) + "\"");
    return value;
}

std::vector<Engine> parse_engines(std::string_view list) {
    std::vector<Engine> engines;
    while (!list.empty()) {
        // Without a comma find returns npos, and the minimum makes the rest of the list the name.
        const std::size_t comma = std::min(list.find(','), list.size());
        std::optional<Engine> engine = engine_by_name(list.substr(0, comma));
        if (!engine)
            throw UsageError("unknown engine \"" + std::string(list.substr(0, comma)) + "\"");
        engines.push_back(*engine);
        // Steps over the comma if there is one. "ours," therefore ends cleanly after one engine,
        // while "ours,,icu" yields an empty name and is refused.
        list.remove_prefix(std::min(comma + 1, list.size()));
    }
    if (engines.empty())
        throw UsageError("--engines names no engine");
    return engines;
}

// What Google Benchmark left of the command line after taking its flags.
Options parse_options(int argc, char** argv) {
    Options options;
    bool any_text = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Matches the flag up to its equals sign: for "--chunk", "--chunk=4096" gives "4096",
        // while "--chunk" and "--chunks=1" give nullopt and end up as unknown options.
        auto value_of = [&](std::string_view flag) -> std::optional<std::string_view> {
            if (arg.size() > flag.size() && arg.substr(0, flag.size()) == flag &&
                arg[flag.size()] == '=')
                return arg.substr(flag.size() + 1);
            return std::nullopt;
        };
        if (arg == "--text") {
            // The last operand is argv[i + 3], so that index must be below argc.
            if (i + 3 >= argc)
                throw UsageError("--text wants CODEC LEGACY UTF8");
            std::optional<Codec> codec = codec_by_name(argv[i + 1]);
            if (!codec)
                throw UsageError(std::string("unknown codec \"") + argv[i + 1] + "\"");
            options.texts.push_back(load_text(*codec, argv[i + 2], argv[i + 3]));
            any_text = true;
            i += 3;
        } else if (auto engines = value_of("--engines")) {
            options.engines = parse_engines(*engines);
        } else if (auto chunk = value_of("--chunk")) {
            options.chunk = parse_number<std::size_t>("--chunk", *chunk);
            if (options.chunk < 256)
                throw UsageError("--chunk must be at least 256");
        } else if (auto size = value_of("--size")) {
            options.size = parse_number<std::size_t>("--size", *size);
        } else if (auto seed = value_of("--seed")) {
            options.seed = parse_number<std::uint64_t>("--seed", *seed);
        } else if (auto folder = value_of("--save-texts")) {
            options.save_folder = *folder;
        } else if (arg == "--check-only") {
            options.check_only = true;
        } else if (arg.substr(0, 2) == "--") {
            throw UsageError("unknown option " + std::string(arg));
        } else {
            for (Text& text : load_manifest(std::string(arg)))
                options.texts.push_back(std::move(text));
            any_text = true;
        }
    }
    // Done after the loop so that --size and --seed count wherever they stand. The flag is tested
    // rather than the vector, so a manifest without entries does not bring in generated texts.
    if (!any_text)
        options.texts = generate_texts(options.size, options.seed);
    if (!options.save_folder.empty())
        save_texts(options.texts, options.save_folder);
    return options;
}

// One engine converting one text in one direction.
struct Case {
    std::string name; // direction/text/engine
    // The input and the expected output are views into Options::texts, which must stay alive and
    // unchanged while the cases are in use.
    std::string_view input;
    std::string_view expected;
    std::unique_ptr<Converter> converter;
    // Allocated once at full size and reused by each run, so the timing loop does not pay for it.
    std::string output;
};

std::string hex_bytes(std::string_view bytes, std::size_t from) {
    std::string text;
    // Shows at most 16 bytes. The mask keeps a negative char from printing as eight digits.
    for (std::size_t i = from; i < bytes.size() && i < from + 16; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, " %02X", static_cast<unsigned>(bytes[i] & 0xFF));
        text += byte;
    }
    return text.empty() ? " (end)" : text;
}

// Runs the case once; says on `err` how its output differs, if it does.
bool output_matches(Case& c, std::ostream& err) {
    std::optional<std::size_t> written = c.converter->convert(c.input, c.output);
    if (!written) {
        err << c.name << ": the engine stopped before the end of the input\n";
        return false;
    }
    // The buffer is larger than the result, so the comparison is limited to the bytes written.
    const std::string_view got(c.output.data(), *written);
    if (got == c.expected)
        return true;
    std::size_t at = 0;
    // Stops at the first difference, or at the end of the shorter text when one is the start of
    // the other.
    while (at < got.size() && at < c.expected.size() && got[at] == c.expected[at])
        ++at;
    // Starts up to 8 bytes early to give some context: a difference at byte 20 is shown from byte
    // 12, one at byte 5 from byte 0.
    const std::size_t from = at < 8 ? 0 : at - 8;
    err << c.name << ": output differs from byte " << at << " on (" << got.size() << " bytes, "
        << c.expected.size() << " expected)\n  expected from byte " << from << ":"
        << hex_bytes(c.expected, from) << "\n  written  from byte " << from << ":"
        << hex_bytes(got, from) << "\n";
    return false;
}

// Pairs each text and direction with the chosen engines and fills `rows` alongside, one per text
// and direction, for the summary. The cases refer to `options` and must not outlive it.
std::vector<std::unique_ptr<Case>> make_cases(const Options& options, std::vector<Row>& rows) {
    std::vector<std::unique_ptr<Case>> cases;
    for (const Text& text : options.texts) {
        for (Direction direction : {Direction::decode, Direction::encode}) {
            // HZ gets neither cases nor a row for encoding, since our encoder does not write it.
            if (direction == Direction::encode && !codec_info(text.codec).encodable)
                continue;
            const std::string_view input = direction == Direction::decode ? text.legacy : text.utf8;
            const std::string_view expected =
                direction == Direction::decode ? text.utf8 : text.legacy;
            Row row{text.name, direction, {}};
            for (Engine engine : kEngines) {
                // The outer loop goes through kEngines, so the order of --engines does not matter
                // and a name given twice still makes one case.
                if (std::find(options.engines.begin(), options.engines.end(), engine) ==
                    options.engines.end())
                    continue;
                auto converter = make_converter(engine, text.codec, direction, options.chunk);
                // The engine does not offer this codec, as iconv does not offer HZ. The row simply
                // has no entry for it.
                if (!converter)
                    continue;
                auto c = std::make_unique<Case>();
                c->name = std::string(direction_name(direction)) + "/" + text.name + "/" +
                          std::string(engine_name(engine));
                c->input = input;
                // memcpy copies its input: its "expected" output is the input.
                c->expected = engine == Engine::memcpy ? input : expected;
                c->converter = std::move(converter);
                c->output.assign(output_room(input.size()), '\0');
                // The summary finds the result by this name, so it must equal the one registered
                // with Google Benchmark.
                row.benchmarks[engine] = c->name;
                cases.push_back(std::move(c));
            }
            rows.push_back(std::move(row));
        }
    }
    return cases;
}

void time_case(benchmark::State& state, Case& c) {
    for (auto _ : state) {
        std::optional<std::size_t> written = c.converter->convert(c.input, c.output);
        // Together with ClobberMemory this makes the compiler treat the result and the written
        // buffer as used, so the conversion is not optimised away.
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    // Counts source bytes: legacy bytes for decoding, UTF-8 bytes for encoding. Engines on the
    // same input can be compared directly, the two directions of one text less so.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(c.input.size()));
}

void print_help() {
    std::fputs(kUsage, stdout);
    std::fputs("\nGoogle Benchmark's flags:\n", stdout);
    benchmark::PrintDefaultHelp();
}

int run(int argc, char** argv) {
    // Our defaults first, so that flags on the command line win.
    // Repetitions shuffled among all benchmarks, so that each engine meets
    // the machine's slow and fast spells alike and the best repetitions
    // compare like with like.
    std::string repetitions = "--benchmark_repetitions=5";
    std::string min_time = "--benchmark_min_time=0.1";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    // Holds pointers into the three strings above, which therefore have to stay in scope along
    // with the vector.
    std::vector<char*> args{argv[0], repetitions.data(), min_time.data(), interleave.data()};
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    // Removes the flags it recognises and lowers `count`, leaving the program name and our own
    // arguments for parse_options.
    benchmark::Initialize(&count, args.data(), print_help);

    Options options;
    try {
        options = parse_options(count, args.data());
    } catch (const UsageError& error) {
        std::cerr << "cjk_bench: " << error.what() << "\n" << kUsage;
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "cjk_bench: " << error.what() << "\n";
        return 2;
    }

    std::vector<Row> rows;
    // From here on `options` must not change, because the cases hold views into its texts.
    std::vector<std::unique_ptr<Case>> cases = make_cases(options, rows);
    bool all_match = true;
    for (auto& c : cases)
        all_match = output_matches(*c, std::cerr) && all_match;
    if (!all_match) {
        std::cerr << "cjk_bench: the engines do not do the same work; nothing timed\n";
        return 1;
    }
    std::cout << "checked: " << cases.size() << " conversions give the expected bytes\n";
    if (options.check_only)
        return 0;

    for (auto& c : cases) {
        // The lambda keeps a plain pointer. It stays valid because `cases` owns each Case on the
        // heap until run() returns, after the benchmarks are done.
        Case* timed = c.get();
        benchmark::RegisterBenchmark(timed->name.c_str(),
                                     [timed](benchmark::State& state) { time_case(state, *timed); })
            ->Unit(benchmark::kMillisecond);
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::cout << "\n" << machine_line(reporter.cpus(), options.chunk) << "\n";
    // Has to follow the benchmark run, which is what gives the reporter its results.
    print_summary(std::cout, rows, reporter.best());
    return 0;
}

} // namespace
} // namespace bench

int main(int argc, char** argv) { return bench::run(argc, argv); }
