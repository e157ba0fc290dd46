#pragma once
// The interval methods peer programs give beside the likelihood-ratio limits:
// score, skewness-corrected score, log-scale Wald, exact and Jeffreys. Each is
// defined on lambda (and so carried to the proportion through p = 1 - e^-lambda),
// is computed only when a run asks for it, and is absent, with the reason, for
// a data set where it has no limits.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "data_set.h"

namespace kvalo {

/// The methods, in the order the program lists them.
enum class IntervalMethod { Score, SkewScore, Wald, Exact, Jeffreys };
inline constexpr int INTERVAL_METHOD_COUNT = 5;
inline constexpr std::array<IntervalMethod, INTERVAL_METHOD_COUNT> INTERVAL_METHODS = {
    IntervalMethod::Score, IntervalMethod::SkewScore, IntervalMethod::Wald, IntervalMethod::Exact,
    IntervalMethod::Jeffreys};

/// The method's name as the command line takes it: "score", "skew-score", "wald",
/// "exact", "jeffreys".
std::string_view methodName(IntervalMethod method);

/// The method of a command-line name; none for a name no method has.
std::optional<IntervalMethod> methodNamed(std::string_view name);

/// Where a method stands in a table of INTERVAL_METHOD_COUNT entries.
inline int methodIndex(IntervalMethod method) { return static_cast<int>(method); }

/// Why a method gives no limits for a data set.
enum class NoLimits {
  WithoutPositives,  // the method has no limit without a positive sample
  WithoutNegatives,  // nor without a negative sample
  TooManyOutcomes,   // exact: more outcomes than it enumerates
  NoSolution,        // its equation has no root at this level
};

/// One method's limits for a data set, in lambda units: both where the data
/// set has positives and negatives, the one limit of a one-sided data set, or
/// none, with the reason.
struct MethodLimits {
  std::optional<double> lower, upper;
  std::optional<NoLimits> none;
};

/// What the methods take from the level, computed once per run.
struct MethodLevel {
  double alpha = 0.05;   // 1 - CL, without cancellation
  double z = 0;          // the two-sided normal quantile: Phi(z) = 1 - alpha/2
  double zOneSided = 0;  // the one-sided quantile: Phi(zOneSided) = CL
  double skewShift = 0;  // (z^2 - 1)/6, the skewness correction's factor
};

/// The quantiles of a level in percent (above 0 and below 100).
MethodLevel methodLevelOf(double percent);

/// The interval methods a run asks for, in the order asked, and the level's
/// quantiles they share.
struct IntervalRequest {
  std::vector<IntervalMethod> methods;
  MethodLevel level;
};

/// The exact limits of several sizes order the data set's outcomes by their
/// estimate, enumerating the outcomes of its sizes in two halves: each half
/// may hold at most this many outcomes (the product of n + 1 over its sizes).
inline constexpr std::int64_t MAX_EXACT_HALF_OUTCOMES = 262144;

/// The score limits: where U^2/I reaches the chi-squared(1) quantile, U the
/// score and I the expected information; without positives or negatives the
/// one limit where U/sqrt(I) reaches the one-sided quantile. thetaHat is
/// ln lambda-hat, present for a data set of the Normal case.
MethodLimits scoreLimits(const DataSet& dataSet, EstimateCase estimateCase,
                         std::optional<double> thetaHat, const MethodLevel& level);

/// The skewness-corrected score limits: where U/sqrt(I) = -/+ z + gamma (z^2 - 1)/6,
/// gamma the skewness of the score; none without positives or negatives.
MethodLimits skewScoreLimits(const DataSet& dataSet, EstimateCase estimateCase,
                             std::optional<double> thetaHat, const MethodLevel& level);

/// The exact limits: one size, the Clopper-Pearson limits of the probability
/// a sample is positive; several, the outcomes ordered by their estimate, each
/// tail alpha/2; none above MAX_EXACT_HALF_OUTCOMES.
MethodLimits exactLimits(const DataSet& dataSet, EstimateCase estimateCase,
                         std::optional<double> thetaHat, const MethodLevel& level);

/// The Jeffreys limits: the equal-tailed interval of the posterior under the
/// prior proportional to sqrt(I); without positives or negatives the one limit
/// at the posterior's quantile of the full level.
MethodLimits jeffreysLimits(const DataSet& dataSet, EstimateCase estimateCase,
                            std::optional<double> thetaHat, const MethodLevel& level);

}  // namespace kvalo
