#include "report/reported.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "data_set_testing.h"

namespace kvalo {
namespace {

constexpr auto DENSITY = EstimationMode::Density;
constexpr auto SEEDS = EstimationMode::SeedProportion;

ReportingUnits unitsOf(std::optional<double> per, std::optional<std::string> unit,
                       std::optional<double> dilution = std::nullopt,
                       int digits = DEFAULT_REPORTED_DIGITS) {
  ReportingUnits units;
  units.perAmount = per;
  units.unit = std::move(unit);
  units.dilution = dilution;
  units.digits = digits;
  return units;
}

std::string resultOf(const DataSet& dataSet, EstimationMode mode, const ReportingUnits& units) {
  const Analysis analysis = analyse(dataSet, levelOf(95), Figures::WithAccurate);
  return reportedText(reportedOf(analysis, mode, units), units, true) + " " +
         unitPhrase(units, mode);
}

// The published figures, in both modes. Density: five tubes at 1, 0.1 and
// 0.01 mL, 5-1-0, are 330 MPN per 100 mL; three tubes at 0.1, 0.01 and
// 0.001 g, 0-0-0 and 3-3-3, are "< 3.0" and "> 1100" per g. Seeds: the same
// tubes as samples of 100, 10 and 1 seeds are a thousandth of the density
// per seed, and 1 - e^-lambda of it is the proportion: 0-0-1 gives 0.0030030
// infected seeds per seed, 3-3-2 gives 1 - e^-1.09895 = 0.66676.
TEST(Reported, CensoringFollowsThePublishedTablesInBothModes) {
  const ReportingUnits per100mL = unitsOf(100, "mL");
  const ReportingUnits perGram = unitsOf(std::nullopt, "g");
  const ReportingUnits per100Seeds = unitsOf(100, std::nullopt);
  const struct {
    DataSet dataSet;
    EstimationMode mode;
    const ReportingUnits& units;
    const char* expected;
  } cases[] = {
      {dataSetOf({{1, 5, 5}, {0.1, 1, 5}, {0.01, 0, 5}}), DENSITY, per100mL, "330 per 100 mL"},
      {dataSetOf({{0.1, 0, 3}, {0.01, 0, 3}, {0.001, 0, 3}}), DENSITY, perGram, "< 3.0 per g"},
      {dataSetOf({{0.1, 3, 3}, {0.01, 3, 3}, {0.001, 3, 3}}), DENSITY, perGram, "> 1100 per g"},
      {dataSetOf({{100, 0, 3}, {10, 0, 3}, {1, 0, 3}}), SEEDS, per100Seeds, "< 0.30 per 100 seeds"},
      {dataSetOf({{100, 3, 3}, {10, 3, 3}, {1, 3, 3}}), SEEDS, per100Seeds, "> 67 per 100 seeds"},
  };
  for (const auto& c : cases) EXPECT_EQ(resultOf(c.dataSet, c.mode, c.units), c.expected);

  // The figures behind them, at full precision.
  const DataSet clean = dataSetOf({{100, 0, 3}, {10, 0, 3}, {1, 0, 3}});
  const Reported seeds =
      reportedOf(analyse(clean, levelOf(95), Figures::WithAccurate), SEEDS, unitsOf(1, {}));
  EXPECT_EQ(seeds.censoring, Censoring::Below);
  EXPECT_NEAR(*seeds.value, -std::expm1(-0.0030075), 5e-5 * 0.0030030);
}

// Scaling: the amount, and the dilution for a density; the one-sided limit of
// a censored result stays; what exceeds the doubles is none.
TEST(Reported, ScalesTheAccurateFiguresAndKeepsTheLimitsThatExist) {
  Shown normal;
  normal.estimate = 0.5;
  normal.lower = 0.25;
  normal.upper = 1;
  const Reported diluted = reportedFrom(normal, std::nullopt, DENSITY, unitsOf(100, "mL", 10));
  EXPECT_EQ(diluted.censoring, Censoring::None);
  EXPECT_EQ(diluted.value, 500.0);
  EXPECT_EQ(diluted.lower, 250.0);
  EXPECT_EQ(diluted.upper, 1000.0);

  Shown zero;
  zero.estimateCase = EstimateCase::ZeroEstimate;
  zero.upper = 0.75;
  const Reported below = reportedFrom(zero, 0.25, DENSITY, unitsOf(4, {}));
  EXPECT_EQ(below.censoring, Censoring::Below);
  EXPECT_EQ(below.value, 1.0);
  EXPECT_EQ(below.lower, 0.0);  // the lower end without positives, as the report gives it
  EXPECT_EQ(below.upper, 3.0);
  EXPECT_FALSE(reportedFrom(zero, std::nullopt, DENSITY, unitsOf(4, {})).value);  // one sample

  Shown infinite;
  infinite.estimateCase = EstimateCase::InfiniteEstimate;
  infinite.scale = Scale::Proportion;
  infinite.estimate = 1;
  infinite.lower = 0.5;
  const Reported above = reportedFrom(infinite, std::log(2.0), SEEDS, unitsOf(100, {}));
  EXPECT_EQ(above.censoring, Censoring::Above);
  EXPECT_NEAR(*above.value, 50, 1e-12);  // 1 - e^-ln 2 = 1/2 of the seeds
  EXPECT_EQ(above.lower, 50.0);
  EXPECT_FALSE(above.upper);

  normal.estimate = 1e300;
  const Reported huge = reportedFrom(normal, std::nullopt, DENSITY, unitsOf(1e10, {}));
  EXPECT_FALSE(huge.value);
  EXPECT_EQ(huge.lower, 2.5e9);
}

TEST(Reported, TextsAndPhrases) {
  Reported reported;
  reported.value = 1098.95;
  const ReportingUnits two = unitsOf({}, {});
  EXPECT_EQ(reportedText(reported, two, true), "1100");
  reported.censoring = Censoring::Above;
  EXPECT_EQ(reportedText(reported, two, true), "> 1100");
  EXPECT_EQ(reportedText(reported, two, false), ">1100");
  EXPECT_EQ(reportedText(reported, unitsOf({}, {}, {}, 4), false), ">1099");
  reported.censoring = Censoring::Below;
  reported.value = 3.0075;
  EXPECT_EQ(reportedText(reported, two, false), "<3.0");
  reported.value.reset();
  EXPECT_EQ(reportedText(reported, two, true), "");

  const struct {
    ReportingUnits units;
    EstimationMode mode;
    const char* phrase;
    const char* unit;  // as the CSV gives it
  } cases[] = {
      {unitsOf(100, "mL"), DENSITY, "per 100 mL", "mL"},
      {unitsOf({}, "g"), DENSITY, "per g", "g"},
      {unitsOf(1, "g"), DENSITY, "per g", "g"},
      {unitsOf(100, {}), DENSITY, "per 100", ""},
      {unitsOf({}, {}, 10), DENSITY, "", ""},  // per unit of size, not named
      {unitsOf(100, {}), SEEDS, "per 100 seeds", "seeds"},
      {unitsOf({}, {}), SEEDS, "per seed", "seeds"},
      {unitsOf(0.5, "kernels"), SEEDS, "per 0.5 kernels", "kernels"},
      {unitsOf(1e3, "L"), DENSITY, "per 1000 L", "L"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unitPhrase(c.units, c.mode), c.phrase);
    EXPECT_EQ(unitName(c.units, c.mode), c.unit);
  }
  // The dilution scales a density only.
  EXPECT_EQ(reportingFactor(unitsOf(100, {}, 10), DENSITY), 1000.0);
  EXPECT_EQ(reportingFactor(unitsOf(100, {}), SEEDS), 100.0);
}

}  // namespace
}  // namespace kvalo
