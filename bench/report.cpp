/*
 * Collects throughput while benchmarks run and prints it afterwards as a table. SummaryReporter
 * forwards each batch of runs to the display reporter and keeps the highest bytes_per_second in
 * best_, keyed by the benchmark's function name. print_summary then goes from a row and an engine
 * to a benchmark name and from there to its rate, so the names in Row::benchmarks must equal those
 * keys. The CPU count reaches machine_line from the reporter's context, so it is 0 until
 * ReportContext has run.
 */
#include "report.h"

#include <gnu/libc-version.h>
#include <unicode/uversion.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace bench {
namespace {

std::string cpu_model() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        // Searching backwards from position 0 can match only at the start of the line, which makes
        // this a prefix test.
        if (line.rfind("model name", 0) == 0) {
            std::size_t colon = line.find(':');
            if (colon != std::string::npos)
                return line.substr(line.find_first_not_of(' ', colon + 1));
        }
    }
    return "unknown CPU";
}

std::string compiler() {
#if defined(__clang__)
    return std::string("clang ") + __clang_version__;
#elif defined(__GNUC__)
    return std::string("g++ ") + __VERSION__;
#else
    return "unknown compiler";
#endif
}

std::string icu_version() {
    UVersionInfo version;
    u_getVersion(version);
    char text[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(version, text);
    return text;
}

std::string fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Fills with spaces up to width; longer text comes back whole, so a wide value shifts its row
// instead of losing characters. The early return also keeps the unsigned subtraction below from
// wrapping.
std::string pad(std::string text, std::size_t width, bool left) {
    if (text.size() >= width)
        return text;
    std::string spaces(width - text.size(), ' ');
    return left ? text + spaces : spaces + text;
}

} // namespace

bool SummaryReporter::ReportContext(const Context& context) {
    cpus_ = context.cpu_info.num_cpus;
    return display_->ReportContext(context);
}

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
    // With --benchmark_report_aggregates_only only the aggregates come;
    // the median stands in for the best repetition then.
    const bool any_repetition = std::any_of(runs.begin(), runs.end(), [](const Run& run) {
        return run.run_type == Run::RT_Iteration;
    });
    for (const Run& run : runs) {
        // When single repetitions are present, the aggregates in the same batch are passed over,
        // so a mean or median never competes with them.
        const bool counted = any_repetition ? run.run_type == Run::RT_Iteration
                                            : run.aggregate_name == "median";
        auto rate = run.counters.find("bytes_per_second");
        if (!counted || run.error_occurred || rate == run.counters.end())
            continue;
        // A new key starts at 0, so the first rate replaces it. The function name carries no
        // aggregate suffix, so a median lands under the same key as a repetition would.
        double& best = best_[run.run_name.function_name];
        best = std::max(best, rate->second.value);
    }
    display_->ReportRuns(runs);
}

std::string machine_line(int cpus, std::size_t chunk) {
#ifdef CJK_BENCH_BUILD_TYPE
    const std::string build = CJK_BENCH_BUILD_TYPE;
#else
    const std::string build = "unknown build";
#endif
    return "machine: " + cpu_model() + " (" + std::to_string(cpus) + " CPUs), " + compiler() +
           ", " + (build.empty() ? "no build type" : build) + ", glibc " +
           gnu_get_libc_version() + ", ICU " + icu_version() + "; " + std::to_string(chunk) +
           " source bytes per call";
}

void print_summary(std::ostream& out, const std::vector<Row>& rows,
                   const std::map<std::string, double>& best) {
    // 0 means no measurement, whether the row lacks the engine or its benchmark left no rate; the
    // code below tests for > 0 before it prints or divides.
    auto rate = [&](const Row& row, Engine engine) -> double {
        auto name = row.benchmarks.find(engine);
        if (name == row.benchmarks.end())
            return 0;
        auto found = best.find(name->second);
        return found == best.end() ? 0 : found->second;
    };
    // The width of the heading "text", the least this column can have.
    std::size_t text_width = 4;
    for (const Row& row : rows)
        text_width = std::max(text_width, row.text.size());

    out << "MB/s of input (10^6 bytes per CPU second), best repetition; ratio = ours / peer\n";
    out << pad("text", text_width, true) << "  direction";
    for (Engine engine : kEngines)
        out << pad(std::string(engine_name(engine)), 9, false);
    out << pad("/iconv", 8, false) << pad("/ICU", 8, false) << "\n";
    for (const Row& row : rows) {
        if (std::none_of(std::begin(kEngines), std::end(kEngines),
                         [&](Engine engine) { return rate(row, engine) > 0; }))
            continue; // filtered out
        out << pad(row.text, text_width, true) << "  "
            << pad(std::string(direction_name(row.direction)), 9, true);
        for (Engine engine : kEngines) {
            const double value = rate(row, engine);
            // 1234567890 bytes per second prints as 1235.
            out << pad(value > 0 ? fixed(value / 1e6, 0) : "-", 9, false);
        }
        const double ours = rate(row, Engine::ours);
        // The order must match the /iconv and /ICU headings above. With ours at 3e9 and a peer at
        // 1.5e9 the column shows 2.00, so above 1 means ours is faster.
        for (Engine peer : {Engine::iconv, Engine::icu}) {
            const double theirs = rate(row, peer);
            out << pad(ours > 0 && theirs > 0 ? fixed(ours / theirs, 2) : "-", 8, false);
        }
        out << "\n";
    }
}

} // namespace bench
