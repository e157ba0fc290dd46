// The whole numerical treatment of one data set, as the run does it: the
// analysis (estimate, limits, fitted values, statistic and P), the same with
// the accurate figures that CSV, --extended and HTML ask for, and the
// analysis under an imperfect test.

#include <benchmark/benchmark.h>

#include <cmath>

#include "data_set.h"
#include "estimation/analysis.h"

namespace kvalo {
namespace {

DataSet dilutionSeries(int K) {
  // Ten samples at each of K sizes falling by 0.8: from every sample positive
  // to none, and a few rows off the fitted curve so the search has work to do.
  DataSet dataSet;
  dataSet.sizeCount = K;
  for (int i = 0; i < K; ++i) {
    dataSet.sampleSize[i] = 10 * std::pow(0.8, i * 20.0 / K);
    dataSet.tested[i] = 10;
    const double expected = 10 * -std::expm1(-0.4 * dataSet.sampleSize[i]);
    dataSet.positive[i] = static_cast<int>(std::lround(expected)) - (i % 3 == 1 ? 1 : 0);
    if (dataSet.positive[i] < 0) dataSet.positive[i] = 0;
  }
  return dataSet;
}

void treat(benchmark::State& state, Figures figures, const Assay& assay = {}) {
  const DataSet d = dilutionSeries(static_cast<int>(state.range(0)));
  const Level level = levelOf(95.0);
  if (analyse(d, level, figures, assay).estimateCase != EstimateCase::Normal)
    state.SkipWithError("not a two-sided data set");
  for (auto _ : state) {
    const Analysis analysis = analyse(d, level, figures, assay);
    benchmark::DoNotOptimize(analysis);
  }
}

void treatDataSet(benchmark::State& state) { treat(state, Figures::Classic); }
BENCHMARK(treatDataSet)->Arg(3)->Arg(50)->Unit(benchmark::kMicrosecond);

void treatDataSetWithAccurateFigures(benchmark::State& state) {
  treat(state, Figures::WithAccurate);
}
BENCHMARK(treatDataSetWithAccurateFigures)->Arg(3)->Arg(8)->Unit(benchmark::kMicrosecond);

// Under an imperfect test the analysis is the accurate figures alone, of the
// model P = SE - (SE + SP - 1) e^-t: with false negatives the likelihood's
// peaks are scanned for; without them (SE = 1) it has one.
void treatDataSetUnderAnImperfectTest(benchmark::State& state) {
  treat(state, Figures::Classic, {0.95, 0.99});
}
BENCHMARK(treatDataSetUnderAnImperfectTest)->Arg(3)->Arg(8)->Unit(benchmark::kMicrosecond);

void treatDataSetUnderAPerfectlySensitiveTest(benchmark::State& state) {
  treat(state, Figures::Classic, {1, 0.99});
}
BENCHMARK(treatDataSetUnderAPerfectlySensitiveTest)->Arg(3)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kvalo

BENCHMARK_MAIN();
