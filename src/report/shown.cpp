#include "report/shown.h"

#include <limits>

#include "estimation/likelihood.h"
#include "fault.h"

namespace kvalo {

namespace {

constexpr double WHOLE_PROPORTION = 1;

// Infinity on the density's scale, 1 on the proportion's.
double topOf(Scale scale) {
  if (scale == Scale::Proportion) return WHOLE_PROPORTION;
  return std::numeric_limits<double>::infinity();
}

// The estimate of a case without a finite one: 0 without positives; without
// negatives the top of the scale.
double scaleEndOf(EstimateCase estimateCase, Scale scale) {
  if (estimateCase == EstimateCase::ZeroEstimate) return 0;
  return topOf(scale);
}

Shown reportFigures(const Analysis& analysis, Scale scale) {
  Shown shown;
  shown.estimateCase = analysis.estimateCase;
  shown.scale = scale;
  if (scale == Scale::Density) {
    shown.estimate = analysis.lambdaHat.value_or(scaleEndOf(analysis.estimateCase, scale));
    shown.lower = analysis.lowerLimit;
    shown.upper = analysis.upperLimit;
    return shown;
  }
  // The seed report's estimate is the proportion kept in 32 bits.
  shown.estimate = analysis.proportionEstimate ? static_cast<double>(*analysis.proportionEstimate)
                                               : scaleEndOf(analysis.estimateCase, scale);
  shown.lower = analysis.proportionLower;
  shown.upper = analysis.proportionUpper;
  return shown;
}

Shown accurateFigures(const Analysis& analysis, Scale scale) {
  if (!analysis.accurate)
    raiseFault({" *** FAULT - an output was handed a data set without its accurate figures ***"});
  const AccurateFigures& accurate = *analysis.accurate;
  Shown shown;
  shown.estimateCase = analysis.estimateCase;
  shown.scale = scale;
  const double end = scaleEndOf(analysis.estimateCase, scale);
  if (scale == Scale::Density) {
    shown.estimate = accurate.lambdaHat.value_or(end);
    shown.lower = accurate.lowerLimit;
    shown.upper = accurate.upperLimit;
    shown.adjusted = accurate.lambdaAdjusted;
    return shown;
  }
  shown.estimate = accurate.proportion.value_or(end);
  shown.lower = accurate.proportionLower;
  shown.upper = accurate.proportionUpper;
  shown.adjusted = accurate.proportionFirth;
  return shown;
}

}  // namespace

// An interval method as its line names it.
std::string_view shownMethodName(IntervalMethod method) {
  switch (method) {
    case IntervalMethod::Wald:
      return "Wald";
    case IntervalMethod::Jeffreys:
      return "Jeffreys";
    case IntervalMethod::Score:
    case IntervalMethod::SkewScore:
    case IntervalMethod::Exact:
      break;
  }
  return methodName(method);
}

std::string_view noLimitsText(NoLimits why) {
  switch (why) {
    case NoLimits::WithoutPositives:
      return "none without a positive sample";
    case NoLimits::WithoutNegatives:
      return "none without a negative sample";
    case NoLimits::TooManyOutcomes:
      return "none, the data set has too many outcomes to enumerate";
    case NoLimits::NoSolution:
      break;
  }
  return "none, its equation has no solution at this level";
}

Scale scaleOf(EstimationMode mode) {
  return mode == EstimationMode::Density ? Scale::Density : Scale::Proportion;
}

double Shown::scaleTop() const { return topOf(scale); }

std::optional<double> Shown::lowerEnd() const {
  if (lower) return lower;
  if (estimateCase == EstimateCase::ZeroEstimate) return 0.0;
  return std::nullopt;
}

std::optional<double> ShownInterval::lowerEnd() const {
  if (lower) return lower;
  if (estimateCase == EstimateCase::ZeroEstimate && upper) return 0.0;
  return std::nullopt;
}

std::optional<ShownInterval> shownInterval(const Analysis& analysis, IntervalMethod method,
                                           Scale scale) {
  if (!analysis.accurate) return std::nullopt;
  const std::optional<MethodLimits>& limits = analysis.accurate->intervals[methodIndex(method)];
  if (!limits) return std::nullopt;
  ShownInterval shown{limits->lower, limits->upper, limits->none, analysis.estimateCase};
  // The methods are defined on lambda; a proportion is 1 - e^-lambda.
  if (scale == Scale::Proportion) {
    if (shown.lower) shown.lower = probabilityPositive(*shown.lower);
    if (shown.upper) shown.upper = probabilityPositive(*shown.upper);
  }
  return shown;
}

Shown shownOf(const Analysis& analysis, Scale scale, Precision precision) {
  return precision == Precision::Report ? reportFigures(analysis, scale)
                                        : accurateFigures(analysis, scale);
}

}  // namespace kvalo
