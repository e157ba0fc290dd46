// The table of a design's outcomes, row by row as kvalo table makes it: the
// next outcome, its analysis (the accurate figures and, for the two outcomes
// without a positive or a negative sample, the bound of the censored
// result) and its line of the report, written to a channel that only counts.
// The design is six ten-fold dilutions of nine tubes each: 10^6 outcomes, the
// most a table lists; the rows go round it in the tables' order.

#include <benchmark/benchmark.h>

#include <cmath>

#include "counting_channel.h"
#include "data_set.h"
#include "estimation/analysis.h"
#include "estimation/outcomes.h"
#include "report/table_report.h"

namespace kvalo {
namespace {

DataSet millionOutcomes() {
  DataSet design;
  design.sizeCount = 6;
  for (int i = 0; i < 6; ++i) {
    design.sampleSize[i] = std::pow(0.1, i);
    design.tested[i] = 9;
  }
  return design;
}

void designTableRows(benchmark::State& state) {
  const DataSet design = millionOutcomes();
  if (outcomeCount(design) != MAX_TABLE_OUTCOMES) state.SkipWithError("not 10^6 outcomes");
  TableHeading heading;
  heading.design = design;
  heading.outcomes = outcomeCount(design);
  heading.mode = EstimationMode::Density;
  heading.level = levelOf(95);
  CountingChannel out;
  TableReport report(out, nullptr, heading);
  DataSet outcome = firstOutcome(design);
  for (auto _ : state) {
    const Analysis analysis = analyse(outcome, heading.level, Figures::AccurateOnly);
    report.add(outcome, analysis);
    if (!nextOutcome(outcome)) outcome = firstOutcome(design);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(designTableRows)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kvalo
