// The report writer's share of one data set: its report block (heading and
// table head, a row per size, the estimate lines with their trimming, the
// goodness-of-fit line) and its row of the summary, in both modes, written
// to a channel that only counts, so that neither estimation nor the disk is
// timed.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "counting_channel.h"
#include "data_set.h"
#include "io/channel.h"
#include "report/report.h"
#include "report/summary.h"
#include "report/summary_store.h"

namespace kvalo {
namespace {

constexpr std::string_view LABEL = "S0000003 river water, 10-fold series from 100, plot H18";
constexpr double CONFIDENCE_PERCENT = 95.0;
constexpr int SUMMARY_ROWS = 1000;

// The argument at `index`: 0 SeedProportion, 1 Density.
EstimationMode modeOf(const benchmark::State& state, int index) {
  return state.range(index) == 0 ? EstimationMode::SeedProportion : EstimationMode::Density;
}

// A two-sided estimate, as most data sets have; both modes' values.
Shown reportedFor(EstimationMode mode) {
  Shown reported;
  if (mode == EstimationMode::SeedProportion) {
    reported.estimate = 0.0123456791;
    reported.lower = 0.0045678901;
    reported.upper = 0.0312345678;
  } else {
    reported.estimate = 10.8645;
    reported.lower = 3.4843;
    reported.upper = 26.498;
  }
  return reported;
}

void writeReportBlock(benchmark::State& state) {
  const int K = static_cast<int>(state.range(0));
  const EstimationMode mode = modeOf(state, 1);
  const Shown reported = reportedFor(mode);
  CountingChannel out;
  CountingChannel faults;
  for (auto _ : state) {
    writeTableHead(out, mode, LABEL);
    double size = 100;
    for (int i = 0; i < K; ++i) {
      writeTableRow(out, mode, size, 10, 10 - i, 10 - i * 1.37);
      size /= 10;
    }
    writeTableEnd(out);
    writeEstimateLines(out, faults, mode, reported, CONFIDENCE_PERCENT);
    writeGoodnessOfFit(out, 3.456, K - 1, 0.327f);
  }
  if (faults.columns != 0) state.SkipWithError("the trimming reported a fault");
  benchmark::DoNotOptimize(out.columns);
}

// Per row of the summary: the table of SUMMARY_ROWS rows is written each time.
void writeSummaryRows(benchmark::State& state) {
  const EstimationMode mode = modeOf(state, 0);
  const Shown reported = reportedFor(mode);
  SummaryStore rows;
  SummaryEntry entry;
  LABEL.copy(entry.label, SUMMARY_LABEL_LENGTH);
  entry.estimate = reported.estimate;
  entry.lowerLimit = *reported.lower;
  entry.upperLimit = *reported.upper;
  for (int i = 0; i < SUMMARY_ROWS; ++i) rows.append(entry);
  CountingChannel out;
  CountingChannel faults;
  for (auto _ : state) writeSummary(out, faults, mode, rows);
  if (faults.columns != 0) state.SkipWithError("the trimming reported a fault");
  benchmark::DoNotOptimize(out.columns);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * SUMMARY_ROWS);
}

BENCHMARK(writeReportBlock)
    ->ArgsProduct({{3, 8}, {0, 1}})
    ->ArgNames({"K", "density"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(writeSummaryRows)->Arg(0)->Arg(1)->ArgName("density")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kvalo
