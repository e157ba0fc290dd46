#pragma once
// What the outputs show of one analysis: the one place that turns its case
// and its figures into an estimate of 0, a value, infinity or a proportion of
// 1, with the limits that exist. The report, the summary, the CSV row and the
// HTML page all take their figures from here, so none of them restates how a
// case is shown.

#include <optional>
#include <string_view>

#include "data_set.h"
#include "estimation/analysis.h"

namespace kvalo {

/// The scale a figure is shown on: the density lambda, or the proportion of
/// infected seeds 1 - e^-lambda.
enum class Scale { Density, Proportion };

/// The scale of the mode's estimate.
Scale scaleOf(EstimationMode mode);

/// Which of an analysis' figures: the report's own (its two digits follow
/// the report's computation), or the accurate ones of CSV, HTML and --extended.
/// Under an imperfect test the report's own are the accurate ones.
enum class Precision { Report, Accurate };

/// A data set's estimate and limits on one scale.
struct Shown {
  EstimateCase estimateCase = EstimateCase::Normal;
  /// 0 without positives; without negatives infinity, or 1 as a proportion.
  double estimate = 0;
  std::optional<double> lower, upper;  // absent where the case has none
  /// Accurate only: the bias-adjusted lambda-hat, or Firth's proportion.
  std::optional<double> adjusted;
  Scale scale = Scale::Density;
  /// Under an imperfect test an interval can reach an end of the scale: the
  /// lower limit is then 0, the upper one infinity or a proportion of 1.
  bool lowerAtEnd = false;
  bool upperAtEnd = false;
  /// Whether the figures are the accurate ones, whose proportions the report
  /// shows as words where ten decimals cannot hold them.
  bool accurate = false;

  /// Whether the estimate is an end of the scale (0, infinity or 1) rather
  /// than a computed figure.
  bool estimateIsScaleEnd() const { return estimateCase != EstimateCase::Normal; }
  /// Where an interval without an upper limit reaches: infinity, or 1 as a proportion.
  double scaleTop() const;
  /// The lower end of the interval as the report shows it: the limit, or 0
  /// where the estimate is 0 (no positive sample); absent otherwise.
  std::optional<double> lowerEnd() const;
};

/// The figures of an analysis on a scale, at a precision. The accurate ones
/// must have been computed. Under an imperfect test a limit the case has is
/// always there: where none could be formed the interval reaches that end.
Shown shownOf(const Analysis& analysis, Scale scale, Precision precision);

/// One interval method's limits on a scale: those its case has, or why it has none.
struct ShownInterval {
  std::optional<double> lower, upper;  // absent where the case has none
  std::optional<NoLimits> none;        // set when the method gives no limit
  EstimateCase estimateCase = EstimateCase::Normal;

  /// The lower end as Shown::lowerEnd gives it: the limit, or 0 where the
  /// estimate is 0 and the method has its upper limit; absent otherwise.
  std::optional<double> lowerEnd() const;
};

/// An interval method as the outputs name it: "score", "skew-score", "Wald",
/// "exact", "Jeffreys".
std::string_view shownMethodName(IntervalMethod method);

/// Why a method has no limits, as the outputs say it: "none without a positive sample", ...
std::string_view noLimitsText(NoLimits why);

/// The limits of a method on a scale; none when the analysis does not hold them.
std::optional<ShownInterval> shownInterval(const Analysis& analysis, IntervalMethod method,
                                           Scale scale);

/// The goodness-of-fit test an output shows of a data set of two sizes or more.
struct ShownFit {
  double chiSquared = 0;
  int degreesOfFreedom = 0;
  double P = 1;  // the report's own: its 32-bit P, widened
};

/// The test at a precision; none for a data set of one size.
std::optional<ShownFit> shownFitOf(const Analysis& analysis, Precision precision);

}  // namespace kvalo
