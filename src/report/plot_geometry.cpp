#include "report/plot_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "estimation/likelihood.h"

namespace kvalo::plot {

namespace {

// A sample every 9 units across a plot about 570 units wide: the curve's
// chords then stay within a fraction of a unit of it.
constexpr int CURVE_SAMPLES = 64;
constexpr double MIN_MARGIN_DECADES = 0.25;
constexpr double MARGIN_SHARE = 0.05;  // of the span, on each side
constexpr double SINGLE_VALUE_HALF_SPAN = 0.5;
// 1 - e^-t is 0 in doubles for ln t below the first, 1 above the second.
constexpr double LN_T_ALL_NEGATIVE = -745.2;
constexpr double LN_T_ALL_POSITIVE = 6.7;
constexpr int MANTISSAS[] = {1, 2, 5};

// 1 - e^(-lambda x) for x = 10^log10x, from ln lambda: lambda x can lie far
// outside the doubles while the fraction is plainly 0 or 1.
double fractionPositive(double lnLambda, double log10x) {
  const double lnT = lnLambda + log10x * std::numbers::ln10;
  if (lnT < LN_T_ALL_NEGATIVE) return 0;
  if (lnT > LN_T_ALL_POSITIVE) return 1;
  return probabilityPositive(std::exp(lnT));
}

// The test turns the fraction of samples holding a unit, p, into the
// fraction positive 1 - SP + (SE + SP - 1) p: p itself for the perfect test.
std::vector<double> curveFractions(double lambda, const LogAxis& axis, const Assay& assay) {
  const double falsePositive = 1 - assay.specificity;
  const double share = assay.sensitivity - falsePositive;
  std::vector<double> fractions(CURVE_SAMPLES + 1);
  if (!(lambda > 0) || std::isinf(lambda)) {
    std::fill(fractions.begin(), fractions.end(), falsePositive + share * (lambda > 0 ? 1.0 : 0.0));
    return fractions;
  }
  const double lnLambda = std::log(lambda);
  for (int i = 0; i <= CURVE_SAMPLES; ++i)
    fractions[i] =
        falsePositive +
        share * fractionPositive(lnLambda, axis.low + (axis.high - axis.low) * i / CURVE_SAMPLES);
  return fractions;
}

double sampleX(int i, const Frame& frame) { return frame.left + frame.width * i / CURVE_SAMPLES; }

}  // namespace

double LogAxis::position(double log10Value, const Frame& frame) const {
  return frame.left + frame.width * (log10Value - low) / (high - low);
}

LogAxis logAxisOf(double log10Smallest, double log10Largest) {
  if (log10Largest - log10Smallest <= 0)
    return {log10Smallest - SINGLE_VALUE_HALF_SPAN, log10Largest + SINGLE_VALUE_HALF_SPAN};
  const double margin = std::max(MIN_MARGIN_DECADES, MARGIN_SHARE * (log10Largest - log10Smallest));
  return {log10Smallest - margin, log10Largest + margin};
}

LogAxis logAxisOf(const double* sizes, int count) {
  double smallest = std::log10(sizes[0]);
  double largest = smallest;
  for (int i = 1; i < count; ++i) {
    const double value = std::log10(sizes[i]);
    smallest = std::min(smallest, value);
    largest = std::max(largest, value);
  }
  return logAxisOf(smallest, largest);
}

double Tick::log10Value() const { return std::log10(mantissa) + exponent; }

std::vector<Tick> ticksOf(const LogAxis& axis) {
  std::vector<Tick> ticks;
  const int firstDecade = static_cast<int>(std::floor(axis.low));
  const int lastDecade = static_cast<int>(std::floor(axis.high));
  if (axis.high - axis.low < MANY_DECADES) {
    for (int exponent = firstDecade; exponent <= lastDecade; ++exponent)
      for (const int mantissa : MANTISSAS) {
        const Tick tick{mantissa, exponent, true};
        if (tick.log10Value() >= axis.low && tick.log10Value() <= axis.high) ticks.push_back(tick);
      }
    return ticks;
  }
  const int first = static_cast<int>(std::ceil(axis.low));
  const int decades = lastDecade - first + 1;
  const int step = (decades + MAX_TICK_LABELS - 1) / MAX_TICK_LABELS;
  // Every decade marked while the marks stay apart; past that only the labelled ones.
  const int markStep = decades > MAX_TICK_LABELS * MAX_TICK_LABELS ? step : 1;
  for (int exponent = first; exponent <= lastDecade; exponent += markStep)
    ticks.push_back({1, exponent, (exponent - first) % step == 0});
  return ticks;
}

double fractionAt(double lambda, double log10Size) {
  if (!(lambda > 0)) return 0;
  if (std::isinf(lambda)) return 1;
  return fractionPositive(std::log(lambda), log10Size);
}

double widestBandLog10Size(std::optional<double> lowerLimit, std::optional<double> upperLimit,
                           const LogAxis& axis) {
  double lnX = 0;
  if (lowerLimit && upperLimit && *lowerLimit > 0 && *upperLimit > *lowerLimit) {
    // ln x = ln ln(U/L) - ln(U - L), U - L = L (e^(ln U - ln L) - 1) without cancellation.
    const double lnRatio = std::log(*upperLimit) - std::log(*lowerLimit);
    lnX = std::log(lnRatio) - std::log(*lowerLimit) - std::log(std::expm1(lnRatio));
  } else if (lowerLimit || upperLimit) {
    const double limit = lowerLimit ? *lowerLimit : *upperLimit;
    lnX = std::log(std::numbers::ln2) - std::log(limit);
  }
  const double margin = (axis.high - axis.low) / 10;
  const double log10X = lnX / std::numbers::ln10;
  if (!std::isfinite(log10X)) return (axis.low + axis.high) / 2;
  return std::clamp(log10X, axis.low + margin, axis.high - margin);
}

double heightOf(double fraction, const Frame& frame) {
  return frame.bottom() - FRACTION_INSET -
         (frame.height - 2 * FRACTION_INSET) * std::clamp(fraction, 0.0, 1.0);
}

std::vector<Point> curvePoints(double lambda, const LogAxis& axis, const Frame& frame,
                               const Assay& assay) {
  const std::vector<double> fractions = curveFractions(lambda, axis, assay);
  std::vector<double> heights(fractions.size());
  // Heights as the page writes them.
  for (std::size_t i = 0; i < fractions.size(); ++i)
    heights[i] = std::round(heightOf(fractions[i], frame) * COORDINATE_STEPS) / COORDINATE_STEPS;
  std::vector<Point> points;
  for (int i = 0; i <= CURVE_SAMPLES; ++i) {
    // A point inside a level run adds nothing: its neighbours are on the same line.
    const bool level =
        i > 0 && i < CURVE_SAMPLES && heights[i - 1] == heights[i] && heights[i + 1] == heights[i];
    if (!level) points.push_back({sampleX(i, frame), heightOf(fractions[i], frame)});
  }
  return points;
}

std::vector<Point> bandOutline(std::optional<double> lowerLimit, std::optional<double> upperLimit,
                               const LogAxis& axis, const Frame& frame, const Assay& assay) {
  // No upper limit: every sample positive, the band reaches the line at 1.
  std::vector<Point> outline = curvePoints(upperLimit ? *upperLimit : INFINITY, axis, frame, assay);
  std::vector<Point> lower = curvePoints(lowerLimit ? *lowerLimit : 0.0, axis, frame, assay);
  outline.insert(outline.end(), lower.rbegin(), lower.rend());
  return outline;
}

double markerRadius(int tested, int mostTested) {
  if (mostTested <= 0) return MIN_MARKER_RADIUS;
  const double radius =
      MAX_MARKER_RADIUS * std::sqrt(static_cast<double>(tested) / static_cast<double>(mostTested));
  return std::max(radius, MIN_MARKER_RADIUS);
}

ForestBar forestBar(double estimate, std::optional<double> lowerLimit,
                    std::optional<double> upperLimit, const LogAxis& axis, const Frame& frame) {
  const auto at = [&](double value) {
    return std::clamp(axis.position(std::log10(value), frame), frame.left, frame.right());
  };
  const bool finiteEstimate = estimate > 0 && std::isfinite(estimate);
  ForestBar bar;
  if (lowerLimit && *lowerLimit > 0) {
    bar.from = at(*lowerLimit);
  } else {
    bar.from = frame.left;
    bar.openLeft = true;
  }
  if (upperLimit && std::isfinite(*upperLimit)) {
    bar.to = at(*upperLimit);
  } else if (finiteEstimate && !(upperLimit && std::isinf(*upperLimit))) {
    bar.to = at(estimate);
  } else {
    bar.to = frame.right();
    bar.openRight = true;
  }
  if (finiteEstimate) bar.estimate = at(estimate);
  return bar;
}

}  // namespace kvalo::plot
