// The HTML page's share of one data set: its section (the rows, the figures
// and the plot with its curve and band) as text, in both modes, without the
// analysis and without the disk.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "data_set.h"
#include "estimation/analysis.h"
#include "report/html.h"

namespace kvalo {
namespace {

// A seed lot of K sizes from 10 seeds up, with figures as analyse() gives them.
void htmlSection(benchmark::State& state) {
  const int K = static_cast<int>(state.range(0));
  const EstimationMode mode =
      state.range(1) == 0 ? EstimationMode::SeedProportion : EstimationMode::Density;
  DataSet dataSet;
  dataSet.label.replace(0, 40, "S0000003 river water, 10-fold series fr");
  dataSet.sizeCount = K;
  Analysis analysis;
  analysis.sizeCount = K;
  analysis.degreesOfFreedom = K - 1;
  const double lambda = 0.0123;
  for (int i = 0; i < K; ++i) {
    dataSet.sampleSize[i] = 10.0 * (i + 1) * (i + 1);
    dataSet.tested[i] = 20;
    analysis.fitted[i] = 20 * -std::expm1(-lambda * dataSet.sampleSize[i]);
    dataSet.positive[i] = static_cast<int>(analysis.fitted[i]);
  }
  constexpr double LOWER = 0.0081;
  constexpr double UPPER = 0.0178;
  analysis.accurate = AccurateFigures{.lambdaHat = lambda,
                                      .lowerLimit = LOWER,
                                      .upperLimit = UPPER,
                                      .proportion = -std::expm1(-lambda),
                                      .proportionLower = -std::expm1(-LOWER),
                                      .proportionUpper = -std::expm1(-UPPER),
                                      .chiSquared = 3.456,
                                      .P = 0.327,
                                      .rarityIndex = 0.41,
                                      .lambdaAdjusted = 0.0119,
                                      .proportionFirth = 0.0118,
                                      .waldLower = 0.0085,
                                      .waldUpper = 0.0179,
                                      .intervals = {}};
  const HtmlRunHeader header{"Kvalo", "SETS.DAT", " Time: 12:00 on 01/01/26", levelOf(95), mode,
                             {},      {}};
  std::size_t bytes = 0;
  std::string section;  // reused, as the page reuses its own
  for (auto _ : state) {
    section.clear();
    appendDataSetSection(section, 1, dataSet, analysis, header);
    bytes += section.size();
    benchmark::DoNotOptimize(section.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  // The section's own size, the page's bytes per data set.
  state.counters["bytes"] = static_cast<double>(section.size());
}

BENCHMARK(htmlSection)
    ->ArgsProduct({{3, 8}, {0, 1}})
    ->ArgNames({"K", "density"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kvalo
