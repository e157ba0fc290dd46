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

const AccurateFigures& accurateOf(const Analysis& analysis) {
  if (!analysis.accurate)
    raiseFault({" *** FAULT - an output was handed a data set without its accurate figures ***"});
  return *analysis.accurate;
}

// Under an imperfect test the likelihood may stay within the level's drop up
// to an end: the interval then reaches it. A limit the case has that could
// not be formed as a double is shown there too, so that every output has it.
void reachEnds(const Analysis& analysis, Shown& shown) {
  const AccurateFigures& accurate = *analysis.accurate;
  shown.lowerAtEnd = accurate.lowerAtZero;
  shown.upperAtEnd = accurate.upperAtInfinity;
  if (isPerfect(analysis.assay)) return;
  if (analysis.estimateCase != EstimateCase::ZeroEstimate && !shown.lower) shown.lowerAtEnd = true;
  if (analysis.estimateCase != EstimateCase::InfiniteEstimate && !shown.upper)
    shown.upperAtEnd = true;
  if (shown.lowerAtEnd) shown.lower = 0;
  if (shown.upperAtEnd) shown.upper = topOf(shown.scale);
}

Shown accurateFigures(const Analysis& analysis, Scale scale) {
  const AccurateFigures& accurate = accurateOf(analysis);
  Shown shown;
  shown.estimateCase = analysis.estimateCase;
  shown.scale = scale;
  shown.accurate = true;
  const double end = scaleEndOf(analysis.estimateCase, scale);
  if (scale == Scale::Density) {
    shown.estimate = accurate.lambdaHat.value_or(end);
    shown.lower = accurate.lowerLimit;
    shown.upper = accurate.upperLimit;
    shown.adjusted = accurate.lambdaAdjusted;
  } else {
    shown.estimate = accurate.proportion.value_or(end);
    shown.lower = accurate.proportionLower;
    shown.upper = accurate.proportionUpper;
    shown.adjusted = accurate.proportionFirth;
  }
  reachEnds(analysis, shown);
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

namespace {

// The classic computation models a perfect test: under another the report
// shows the accurate figures.
bool classicFigures(const Analysis& analysis, Precision precision) {
  return precision == Precision::Report && isPerfect(analysis.assay);
}

}  // namespace

Shown shownOf(const Analysis& analysis, Scale scale, Precision precision) {
  return classicFigures(analysis, precision) ? reportFigures(analysis, scale)
                                             : accurateFigures(analysis, scale);
}

std::optional<ShownFit> shownFitOf(const Analysis& analysis, Precision precision) {
  if (classicFigures(analysis, precision)) {
    if (!analysis.chiSquared || !analysis.P) return std::nullopt;
    return ShownFit{*analysis.chiSquared, analysis.degreesOfFreedom,
                    static_cast<double>(*analysis.P)};
  }
  const AccurateFigures& accurate = accurateOf(analysis);
  if (!accurate.chiSquared || !accurate.P) return std::nullopt;
  return ShownFit{*accurate.chiSquared, analysis.degreesOfFreedom, *accurate.P};
}

}  // namespace kvalo
