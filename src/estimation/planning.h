#pragma once
// Before the test: how many samples of each pool size a lab needs, to detect
// an infection of a given level with a given confidence, or to estimate its
// level to a given precision; and what a number of samples, all found
// negative, says. A pool is the seeds of one sample (SeedProportion) or the
// amount of material in one sample (Density).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "data_set.h"

namespace kvalo {

/// The most samples a plan gives as a number: a data file's largest count.
constexpr std::int64_t MAX_PLANNED_SAMPLES = 2147483647;

/// What a plan is asked for.
struct PlanRequest {
  EstimationMode mode = EstimationMode::SeedProportion;
  std::vector<double> poolSizes = {1};  // seeds (whole numbers) or amounts per sample
  double confidencePercent = 95;        // 0 < C < 100
  double sensitivity = 1;               // the test's: 0 < SE <= 1
  /// Detection: the proportion of infected seeds (0 < P < 1) or the density.
  std::optional<double> detect;
  /// With detect: a number of samples of each pool size, all negative.
  std::optional<std::int64_t> samples;
  /// Precision: the half-width of the confidence interval, at the expected
  /// proportion (or density); both or neither.
  std::optional<double> precision, expected;
};

/// The plan of one pool size; a count that is absent is beyond MAX_PLANNED_SAMPLES.
struct PlanRow {
  double poolSize = 1;
  /// With detect: the samples for at least one positive with the confidence.
  std::optional<std::int64_t> detectionSamples;
  /// With samples: the probability that they hold a positive at detect.
  std::optional<double> detectionConfidence;
  /// With samples: the upper confidence limit on the proportion (or density)
  /// when all are negative; absent where they rule out none.
  std::optional<double> upperLimit;
  /// With precision: the samples for a confidence interval of about that half-width.
  std::optional<std::int64_t> precisionSamples;
};

/// A plan: one row per pool size, in the order asked.
struct Plan {
  PlanRequest request;
  std::vector<PlanRow> rows;
  /// With precision: the row of the pool size that needs the fewest samples
  /// (the smallest such pool size); absent where none has a number.
  std::optional<std::size_t> fewest;
};

/// The probability that a sample of the pool size tests positive: SE (1 - (1 - P)^k)
/// for k seeds, SE (1 - e^(-lambda k)) for an amount k.
double positiveProbability(EstimationMode mode, double poolSize, double level, double sensitivity);

/// The plan asked for.
Plan planOf(const PlanRequest& request);

}  // namespace kvalo
