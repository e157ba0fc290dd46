#include "estimation/planning.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kvalo {
namespace {

PlanRequest detection(double P, double SE, std::vector<double> poolSizes) {
  PlanRequest request;
  request.detect = P;
  request.sensitivity = SE;
  request.poolSizes = std::move(poolSizes);
  return request;
}

// The published figures: P = 0.01, SE = 0.9, 95 %; and 30 samples of 10
// seeds, all negative.
TEST(Planning, DetectionGivesThePublishedFigures) {
  PlanRequest request = detection(0.01, 0.9, {1, 5, 10});
  request.samples = 30;
  const Plan plan = planOf(request);
  ASSERT_EQ(plan.rows.size(), 3u);
  EXPECT_EQ(plan.rows[0].detectionSamples, 332);
  EXPECT_EQ(plan.rows[1].detectionSamples, 67);
  EXPECT_EQ(plan.rows[2].detectionSamples, 34);
  EXPECT_NEAR(*plan.rows[2].detectionConfidence, 0.9328, 0.00005);
  EXPECT_NEAR(*plan.rows[2].upperLimit, 0.0111, 0.00005);
  // The limit is the P at which 30 negatives have probability 5 %.
  const double theta =
      positiveProbability(EstimationMode::SeedProportion, 10, *plan.rows[2].upperLimit, 0.9);
  EXPECT_NEAR(std::pow(1 - theta, 30), 0.05, 1e-14);
  EXPECT_FALSE(plan.fewest);  // no precision asked
}

constexpr std::int64_t BEYOND = MAX_PLANNED_SAMPLES + 1;

// Each count is the fewest samples that reach the confidence: one fewer does
// not. Exact requirements do not gain a sample by rounding.
TEST(Planning, DetectionCountsAreTheFewestThatSuffice) {
  const struct {
    double P, SE, C, k;
    EstimationMode mode;
    std::int64_t samples;
  } cases[] = {
      {0.5, 1, 75, 1, EstimationMode::SeedProportion, 2},     // 1 - 0.5^2 = 0.75 exactly
      {0.5, 1, 87.5, 1, EstimationMode::SeedProportion, 3},   // 1 - 0.5^3
      {0.1, 1, 90, 1, EstimationMode::SeedProportion, 22},    // ln 0.1 / ln 0.9 = 21.85
      {0.9, 1, 99, 1000, EstimationMode::SeedProportion, 1},  // a pool certain to hold one
      {1, 1, 95, 3, EstimationMode::Density, 1},              // e^-3 = 0.0498 < 5 % alone
      {0.05, 1, 95, 3, EstimationMode::Density, 20},          // ln 0.05 / -0.15 = 19.97
      {1e-9, 1, 95, 1, EstimationMode::Density, BEYOND},      // 2,995,732,357: absent
  };
  for (const auto& c : cases) {
    PlanRequest request = detection(c.P, c.SE, {c.k});
    request.mode = c.mode;
    request.confidencePercent = c.C;
    const PlanRow row = planOf(request).rows[0];
    if (c.samples == BEYOND) {
      EXPECT_FALSE(row.detectionSamples) << c.P;
      continue;
    }
    ASSERT_TRUE(row.detectionSamples) << c.P;
    EXPECT_EQ(*row.detectionSamples, c.samples) << c.P << " " << c.C;
    const double miss = 1 - positiveProbability(c.mode, c.k, c.P, c.SE);
    EXPECT_LE(std::pow(miss, static_cast<double>(c.samples)), 1 - c.C / 100 + 1e-12);
    if (c.samples > 1) {
      EXPECT_GT(std::pow(miss, static_cast<double>(c.samples - 1)), 1 - c.C / 100 + 1e-12);
    }
  }
}

// A test too insensitive for its samples rules out no P; in density mode the
// limit solves e^(-lambda k N) = 1 - C.
TEST(Planning, UpperLimitOfNegativeSamples) {
  PlanRequest insensitive = detection(0.01, 0.05, {1});
  insensitive.samples = 30;  // 30 samples find 1 - 0.05^(1/30) = 9.5 % > SE of them
  EXPECT_FALSE(planOf(insensitive).rows[0].upperLimit);
  EXPECT_NEAR(*planOf(insensitive).rows[0].detectionConfidence, 1 - std::pow(1 - 0.05 * 0.01, 30),
              1e-13);

  PlanRequest density = detection(0.5, 1, {2});
  density.mode = EstimationMode::Density;
  density.samples = 10;
  EXPECT_NEAR(*planOf(density).rows[0].upperLimit, std::log(20.0) / 20, 1e-15);
}

// Worlund and Taylor's closed form with a perfect test, the same by the
// slope with a sensitivity, and the pool that needs the fewest samples.
TEST(Planning, PrecisionByTheNormalApproximation) {
  PlanRequest request;
  request.poolSizes = {1, 5, 10, 20, 50, 100};
  request.precision = 0.005;
  request.expected = 0.02;
  const Plan plan = planOf(request);
  const double z = 1.959963984540054;
  for (const PlanRow& row : plan.rows) {
    const double k = row.poolSize;
    const double q = 0.98;
    const double n = z * z * (1 - std::pow(q, k)) / (0.005 * 0.005 * k * k * std::pow(q, k - 2));
    EXPECT_EQ(row.precisionSamples, static_cast<std::int64_t>(std::ceil(n))) << k;
  }
  EXPECT_EQ(plan.rows[0].precisionSamples, 3012);  // z^2 p (1 - p) / E^2 = 3011.7
  ASSERT_TRUE(plan.fewest);
  // 97 samples; the fewest of all, 94, are those of 69 seeds, near 1.6 / P.
  EXPECT_EQ(plan.rows[*plan.fewest].poolSize, 100);

  // Half the sensitivity: theta = SE pi, and theta' = SE k q^(k - 1).
  request.sensitivity = 0.5;
  request.poolSizes = {10};
  const double theta = 0.5 * (1 - std::pow(0.98, 10));
  const double slope = 0.5 * 10 * std::pow(0.98, 9);
  EXPECT_EQ(planOf(request).rows[0].precisionSamples,
            static_cast<std::int64_t>(
                std::ceil(z * z * theta * (1 - theta) / (0.005 * 0.005 * slope * slope))));
}

// Ties go to the smaller pool; a pool too large to estimate anything needs
// too many samples to count, and is never the fewest.
TEST(Planning, FewestAmongEqualsAndTooMany) {
  PlanRequest request;
  request.poolSizes = {3000, 50, 49, 10};
  request.precision = 0.005;
  request.expected = 0.02;
  const Plan plan = planOf(request);
  EXPECT_FALSE(plan.rows[0].precisionSamples);    // 0.98^3000: no information left
  EXPECT_EQ(plan.rows[1].precisionSamples, 104);  // 103.06 ...
  EXPECT_EQ(plan.rows[2].precisionSamples, 104);  // ... and 103.9
  ASSERT_TRUE(plan.fewest);
  EXPECT_EQ(*plan.fewest, 2u);
}

}  // namespace
}  // namespace kvalo
