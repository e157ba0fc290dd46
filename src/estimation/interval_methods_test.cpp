#include "estimation/interval_methods.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "estimation/accurate_figures.h"
#include "estimation/analysis.h"
#include "estimation/data_set_testing.h"
#include "estimation/estimate.h"
#include "estimation/likelihood.h"

namespace kvalo {
namespace {

using testing_rows::dataSetOf;
using testing_rows::Row;

EstimateCase caseOf(const DataSet& d) { return estimateCaseOf(d.sizeCount, d.positive, d.tested); }

std::optional<double> thetaHatOf(const DataSet& d) {
  const AccurateFigures f = accurateFigures(d, caseOf(d), levelOf(95));
  if (!f.lambdaHat) return std::nullopt;
  return std::log(*f.lambdaHat);
}

using Method = MethodLimits (*)(const DataSet&, EstimateCase, std::optional<double>,
                                const MethodLevel&);

MethodLimits limitsOf(Method method, const DataSet& d, double percent = 95) {
  return method(d, caseOf(d), thetaHatOf(d), methodLevelOf(percent));
}

double proportion(std::optional<double> lambda) { return probabilityPositive(lambda.value()); }

// 3 positive of 24 pools of 7 seeds at 95 %, as peer programs give them.
TEST(IntervalMethods, PublishedFiguresForOneSize) {
  const DataSet d = dataSetOf({{7, 3, 24}});
  const struct {
    Method method;
    double lower, upper, digits;
    const char* name;
  } cases[] = {
      {exactLimits, 0.0038381, 0.0543241, 5e-8, "exact"},
      {scoreLimits, 0.006325, 0.051636, 5e-7, "score"},
      {skewScoreLimits, 0.004937, 0.049787, 5e-7, "skew-score"},
      {jeffreysLimits, 0.005297, 0.049153, 5e-7, "Jeffreys"},
  };
  for (const auto& c : cases) {
    const MethodLimits limits = limitsOf(c.method, d);
    EXPECT_NEAR(proportion(limits.lower), c.lower, c.digits) << c.name;
    EXPECT_NEAR(proportion(limits.upper), c.upper, c.digits) << c.name;
  }
}

// Hepworth's exact limits for pools of 5 and 2 seeds, 2 and 3 pools.
TEST(IntervalMethods, PublishedExactFiguresForTwoSizes) {
  const MethodLimits some = limitsOf(exactLimits, dataSetOf({{5, 1, 2}, {2, 2, 3}}));
  EXPECT_NEAR(proportion(some.lower), 0.0517, 5e-5);
  EXPECT_NEAR(proportion(some.upper), 0.5533, 5e-5);
  const MethodLimits none = limitsOf(exactLimits, dataSetOf({{5, 0, 2}, {2, 0, 3}}));
  EXPECT_FALSE(none.lower.has_value());
  EXPECT_NEAR(proportion(none.upper), 0.2059, 5e-5);
}

}  // namespace
}  // namespace kvalo
