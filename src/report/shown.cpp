#include "report/shown.h"

#include <limits>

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

Scale scaleOf(EstimationMode mode) {
  return mode == EstimationMode::Density ? Scale::Density : Scale::Proportion;
}

double Shown::scaleTop() const { return topOf(scale); }

std::optional<double> Shown::lowerEnd() const {
  if (lower) return lower;
  if (estimateCase == EstimateCase::ZeroEstimate) return 0.0;
  return std::nullopt;
}

Shown shownOf(const Analysis& analysis, Scale scale, Precision precision) {
  return precision == Precision::Report ? reportFigures(analysis, scale)
                                        : accurateFigures(analysis, scale);
}

}  // namespace kvalo
