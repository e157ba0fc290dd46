// The whole numerical treatment of one data set, as the run does it: the
// analysis (estimate, limits, fitted values, statistic and P), and the same
// with the accurate figures that CSV, --extended, HTML and the reported
// results ask for; for a data set without positives or negatives, the bound
// of its censored result among them; each interval method's limits that
// --interval adds; and the analysis under an imperfect test.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "data_set.h"
#include "estimation/analysis.h"
#include "estimation/censoring.h"
#include "estimation/interval_methods.h"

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
  if (analyse(d, level, figures, nullptr, assay).estimateCase != EstimateCase::Normal)
    state.SkipWithError("not a two-sided data set");
  for (auto _ : state) {
    const Analysis analysis = analyse(d, level, figures, nullptr, assay);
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

// Three tubes at 0.1, 0.01 and 0.001, every one negative (0) or positive (3).
DataSet tubes(int positive) {
  DataSet dataSet;
  dataSet.sizeCount = 3;
  for (int i = 0; i < 3; ++i) {
    dataSet.sampleSize[i] = 0.1 * std::pow(0.1, i);
    dataSet.tested[i] = 3;
    dataSet.positive[i] = positive;
  }
  return dataSet;
}

void treatCensoredDataSetWithAccurateFigures(benchmark::State& state) {
  const DataSet d = tubes(static_cast<int>(state.range(0)));
  const Level level = levelOf(95.0);
  for (auto _ : state) {
    const Analysis analysis = analyse(d, level, Figures::WithAccurate);
    benchmark::DoNotOptimize(analysis);
  }
}
BENCHMARK(treatCensoredDataSetWithAccurateFigures)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);

void censoringBoundOfTubes(benchmark::State& state) {
  const DataSet d = tubes(static_cast<int>(state.range(0)));
  const EstimateCase estimateCase =
      state.range(0) == 0 ? EstimateCase::ZeroEstimate : EstimateCase::InfiniteEstimate;
  for (auto _ : state) benchmark::DoNotOptimize(censoringBound(d, estimateCase));
}
BENCHMARK(censoringBoundOfTubes)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);

// One interval method's limits on their own, beside the accurate figures
// they start from (the estimate): its cost per data set.
void intervalMethod(benchmark::State& state) {
  const DataSet d = dilutionSeries(static_cast<int>(state.range(1)));
  const IntervalMethod method = INTERVAL_METHODS.at(static_cast<std::size_t>(state.range(0)));
  const IntervalRequest request = {{method}, methodLevelOf(95.0)};
  const Analysis check = analyse(d, levelOf(95.0), Figures::WithAccurate, &request);
  if (check.estimateCase != EstimateCase::Normal ||
      !check.accurate->intervals[methodIndex(method)] ||
      check.accurate->intervals[methodIndex(method)]->none)
    state.SkipWithError("no limits for the data set");
  const double thetaHat = std::log(*check.accurate->lambdaHat);
  state.SetLabel(std::string(methodName(method)));
  for (auto _ : state) {
    MethodLimits limits;
    switch (method) {
      case IntervalMethod::Score:
        limits = scoreLimits(d, EstimateCase::Normal, thetaHat, request.level);
        break;
      case IntervalMethod::SkewScore:
        limits = skewScoreLimits(d, EstimateCase::Normal, thetaHat, request.level);
        break;
      case IntervalMethod::Exact:
        limits = exactLimits(d, EstimateCase::Normal, thetaHat, request.level);
        break;
      case IntervalMethod::Jeffreys:
        limits = jeffreysLimits(d, EstimateCase::Normal, thetaHat, request.level);
        break;
      case IntervalMethod::Wald:  // part of the accurate figures
        break;
    }
    benchmark::DoNotOptimize(limits);
  }
}
BENCHMARK(intervalMethod)
    ->ArgsProduct({{0, 1, 3, 4}, {3, 8}})
    ->ArgNames({"method", "K"})
    ->Unit(benchmark::kMicrosecond);

// A whole analysis with every method asked, as a run with --interval gives it.
void treatDataSetWithEveryMethod(benchmark::State& state) {
  const DataSet d = dilutionSeries(static_cast<int>(state.range(0)));
  const IntervalRequest request = {{INTERVAL_METHODS.begin(), INTERVAL_METHODS.end()},
                                   methodLevelOf(95.0)};
  for (auto _ : state) {
    const Analysis analysis = analyse(d, levelOf(95.0), Figures::WithAccurate, &request);
    benchmark::DoNotOptimize(analysis);
  }
}
BENCHMARK(treatDataSetWithEveryMethod)->Arg(3)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kvalo

BENCHMARK_MAIN();
