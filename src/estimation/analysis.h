#pragma once
// One data set's results, computed once and read by every output: the report
// block, the summary row, the CSV row and the HTML page render this value and
// recompute nothing. A figure that does not exist for the data set is absent;
// the case says which form the estimate takes.

#include <array>
#include <optional>

#include "data_set.h"
#include "estimation/interval_methods.h"
#include "float32.h"

namespace kvalo {

/// The run's confidence level: as typed, and as the limits use it.
struct Level {
  double percent = 95.0;
  double fraction = 0;  // percent times the 32-bit 0.01, widened: 95 gives 0.9499999787658453
};

/// The level of a percent between 0 and 100.
Level levelOf(double percent);

/// Whether a level in percent is one the limits can be given at: above 0 and below 100.
bool isLevelInRange(double percent);

/// Whether a sensitivity or a specificity is a fraction the model takes: above 0, at most 1.
bool isTestFractionInRange(double fraction);

/// Whether the test's results tell the density at all: a sample with a unit
/// must be likelier to test positive than one without, SE > 1 - SP.
bool identifiesDensity(const Assay& assay);

/// Double-precision figures for outputs that give more than the report's two
/// digits; computed when one of them asks, and always under an imperfect test,
/// whose report they give. Absent where the figure does not exist for the data set.
struct AccurateFigures {
  /// The form of the estimate: from the counts for a perfect test, from where
  /// the likelihood is highest under an imperfect one.
  EstimateCase estimateCase = EstimateCase::Normal;
  std::optional<double> lambdaHat;               // Normal only
  std::optional<double> lowerLimit, upperLimit;  // lambda units
  /// Under an imperfect test the likelihood at lambda = 0 or at infinity can
  /// stay within the level's drop: the interval then reaches that end, the
  /// lower limit is 0 and the upper one absent (its proportion 1).
  bool lowerAtZero = false;
  bool upperAtInfinity = false;
  std::optional<double> proportion;  // Normal only: 1 - e^-lambdaHat
  std::optional<double> proportionLower, proportionUpper;
  std::optional<double> chiSquared;  // K > 1 only
  std::optional<double> P;
  double rarityIndex = 1;
  std::optional<double> lambdaAdjusted;        // bias-adjusted lambda-hat; 0 without positives
  std::optional<double> proportionFirth;       // Firth's penalised estimate of p
  std::optional<double> waldLower, waldUpper;  // log-scale Wald limits, lambda units
  /// The interval methods' limits, by methodIndex; absent for a method not asked.
  std::array<std::optional<MethodLimits>, INTERVAL_METHOD_COUNT> intervals;
};

/// A rarity index below this marks an outcome too improbable to trust.
constexpr double IMPROBABLE_RARITY_INDEX = 1e-4;

/// Whether the counts are too improbable under the model to trust the estimate.
inline bool isImprobable(const AccurateFigures& accurate) {
  return accurate.rarityIndex < IMPROBABLE_RARITY_INDEX;
}

/// Which figures the outputs need: the classic ones of the report, those and
/// the accurate ones, or the accurate ones alone, for outputs that show no
/// classic figure (the table of a design's outcomes). Without the classic
/// iterations nothing can fault, and an outcome a data file's run could not
/// estimate still gets its row.
enum class Figures { Classic, WithAccurate, AccurateOnly };

/// Everything the outputs of one data set need. Under an imperfect test the
/// classic figures (which model a perfect one) are absent: the accurate ones
/// take their place, the fitted values and the case among them.
struct Analysis {
  Assay assay;  // the test the data set was analysed under
  EstimateCase estimateCase = EstimateCase::Normal;
  // The classic figures, from lambdaHat to P: absent (and fitted 0) with
  // Figures::AccurateOnly.
  std::optional<double> lambdaHat;               // Normal only: e^(ln lambda-hat)
  std::optional<double> lowerLimit, upperLimit;  // lambda units; absent where the case has none
  /// The seed report's proportions: 1 - e^-lambda, the estimate kept in 32 bits.
  std::optional<Float32> proportionEstimate;  // Normal only
  std::optional<double> proportionLower, proportionUpper;
  int sizeCount = 0;
  double fitted[MAX_SIZES] = {};     // fitted number positive of each row
  int degreesOfFreedom = 0;          // K - 1
  std::optional<double> chiSquared;  // absent without a test (one row)
  std::optional<Float32> P;          // absent without a test
  std::optional<AccurateFigures> accurate;
  /// With the accurate figures, for a data set without positives (or without
  /// negatives): the bound of its censored result, lambda units (censoring.h).
  std::optional<double> censoringBound;
};

/// Estimates one data set: lambda-hat, its limits at the level, the fitted
/// values and the goodness of fit, and the accurate figures (with the bound
/// of a censored result) when asked for, or when methods asks for interval
/// methods, whose limits they then hold; with AccurateOnly, the case, the
/// degrees of freedom and the accurate figures alone.
/// A non-converging classic iteration or an illegal argument raises its fault.
/// Under an imperfect test only the accurate figures are computed, and no
/// fault is raised.
Analysis analyse(const DataSet& dataSet, const Level& level, Figures figures = Figures::Classic,
                 const IntervalRequest* methods = nullptr, const Assay& assay = {});

}  // namespace kvalo
