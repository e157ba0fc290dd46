// The whole numerical treatment of one data set, as the run driver does it:
// estimate, limits, fitted values, statistic and P.

#include <benchmark/benchmark.h>

#include <cmath>

#include "data_set.h"
#include "estimation/estimate.h"
#include "estimation/goodness_of_fit.h"
#include "estimation/limits.h"

namespace kvalo {
namespace {

constexpr double CONFIDENCE_FRACTION = 95.0 * static_cast<double>(0.01f);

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

void treatDataSet(benchmark::State& state) {
  const DataSet d = dilutionSeries(static_cast<int>(state.range(0)));
  const int K = d.sizeCount;
  double lowerLimit, upperLimit;
  LRLIM(std::exp(LOGMPN(K, d.positive, d.tested, d.sampleSize)), K, d.positive, d.tested,
        d.sampleSize, lowerLimit, upperLimit, CONFIDENCE_FRACTION);
  if (!(lowerLimit > 0 && upperLimit > 0)) state.SkipWithError("not a two-sided data set");
  for (auto _ : state) {
    const double lambdaHat = std::exp(LOGMPN(K, d.positive, d.tested, d.sampleSize));
    LRLIM(lambdaHat, K, d.positive, d.tested, d.sampleSize, lowerLimit, upperLimit,
          CONFIDENCE_FRACTION);
    const int df = degreesOfFreedom(K);
    double chiSquared = 0;
    for (int i = 0; i < K; ++i) {
      const double fitted = fittedPositive(lambdaHat, d.tested[i], d.sampleSize[i]);
      benchmark::DoNotOptimize(fitted);
      chiSquared += pearsonTerm(df, d.positive[i], d.tested[i], fitted);
    }
    const Float32 P = df > 0 ? goodnessOfFitP(df, chiSquared) : 1.0f;
    benchmark::DoNotOptimize(lowerLimit);
    benchmark::DoNotOptimize(upperLimit);
    benchmark::DoNotOptimize(P);
  }
}
BENCHMARK(treatDataSet)->Arg(3)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kvalo

BENCHMARK_MAIN();
