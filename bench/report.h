// The results: Google Benchmark's own lines while the runs go on, then one
// table of MB/s per text and direction with our ratio to each peer, under a
// line that says what machine and build measured it.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "codec.h"
#include "converter.h"

namespace bench {

// One row of the table: a text in one direction.
struct Row {
    std::string text;
    Direction direction;
    std::map<Engine, std::string> benchmarks; // engine -> benchmark name
};

// Passes every report on to Google Benchmark's own display reporter (so its
// --benchmark_format and --benchmark_color hold) and keeps the best rate of
// each benchmark for the table.
class SummaryReporter final : public benchmark::BenchmarkReporter {
public:
    SummaryReporter() : display_(benchmark::CreateDefaultDisplayReporter()) {}

    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override { display_->Finalize(); }

    // Bytes of input per second, the best repetition of each benchmark.
    const std::map<std::string, double>& best() const { return best_; }
    int cpus() const { return cpus_; }

private:
    std::unique_ptr<benchmark::BenchmarkReporter> display_;
    std::map<std::string, double> best_;
    int cpus_ = 0;
};

std::string machine_line(int cpus, std::size_t chunk);

void print_summary(std::ostream& out, const std::vector<Row>& rows,
                   const std::map<std::string, double>& best);

} // namespace bench
