#include "report/plot_geometry.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "estimation/likelihood.h"

namespace kvalo::plot {

namespace {

// The curve is drawn as chords that stay within CURVE_TOLERANCE of it: a
// fifth of a unit, about a fifth of a pixel where a screen shows the plot at
// its width. No chord is shorter than a coordinate step, which the page
// could not tell apart.
constexpr double CURVE_TOLERANCE = 0.2;
constexpr double MIN_CURVE_STEP = 1 / COORDINATE_STEPS;
constexpr double MIN_MARGIN_DECADES = 0.25;
constexpr double MARGIN_SHARE = 0.05;  // of the span, on each side
constexpr double SINGLE_VALUE_HALF_SPAN = 0.5;
// 1 - e^-t is 0 in doubles for ln t below the first, 1 above the second.
constexpr double LN_T_ALL_NEGATIVE = -745.2;
constexpr double LN_T_ALL_POSITIVE = 6.7;
constexpr int MANTISSAS[] = {1, 2, 5};

// The bend of f(u) = 1 - e^(-e^u), u = ln t: |f''(u)| = t e^-t |1 - t|,
// from t and e^-t. It is 0 at t = 1 and greatest at t = (3 -+ sqrt 5) / 2,
// e^-+(2 ln phi), and falls between those towards either end.
constexpr double LN_T_BEND_PEAK = 0.9624236501192069;  // 2 ln phi
double bendOf(double t, double eToMinusT) { return t * eToMinusT * std::abs(1 - t); }
const double BEND_AT_LOW_PEAK =
    bendOf(std::exp(-LN_T_BEND_PEAK), std::exp(-std::exp(-LN_T_BEND_PEAK)));
const double BEND_AT_HIGH_PEAK =
    bendOf(std::exp(LN_T_BEND_PEAK), std::exp(-std::exp(LN_T_BEND_PEAK)));

// The curve at one horizontal position: ln t there, its fraction and its bend.
struct CurveSample {
  double lnT = 0, fraction = 0, bend = 0;
};

CurveSample curveSampleAt(double lnT) {
  if (lnT < LN_T_ALL_NEGATIVE) return {lnT, 0, 0};
  // Past e^6.7 units the fraction is 1 in doubles and t^2 e^-t below 1e-300.
  if (lnT > LN_T_ALL_POSITIVE) return {lnT, 1, 0};
  const double t = std::exp(lnT);
  const double fraction = probabilityPositive(t);
  return {lnT, fraction, bendOf(t, 1 - fraction)};
}

// The greatest bend between two samples, ln t rising from the first to the second.
double mostBendBetween(const CurveSample& from, const CurveSample& to) {
  double most = std::max(from.bend, to.bend);
  if (from.lnT < -LN_T_BEND_PEAK && -LN_T_BEND_PEAK < to.lnT)
    most = std::max(most, BEND_AT_LOW_PEAK);
  if (from.lnT < LN_T_BEND_PEAK && LN_T_BEND_PEAK < to.lnT)
    most = std::max(most, BEND_AT_HIGH_PEAK);
  return most;
}

// Below this ln t the curve is 0 to a hundredth of a unit (e^-12 of the
// plot's height), past the second it is 1 in doubles: the nodes span the two.
constexpr double LN_T_FIRST_NODE = -12;
constexpr double LN_T_LAST_NODE = 4;
// The nodes are found once: each step's chord measured at 32 points, its
// length to 1/1024 of where it was doubled past the tolerance, and none
// longer than MAX_NODE_STEP, so that the points measured lie close enough
// to find where the chord strays most.
constexpr int CHORD_PROBES = 32;
constexpr double MAX_NODE_STEP = 1;
constexpr int STEP_HALVINGS = 10;

// 1 - e^(-lambda x) for x = 10^log10x, from ln lambda: lambda x can lie far
// outside the doubles while the fraction is plainly 0 or 1.
double fractionPositive(double lnLambda, double log10x) {
  return curveSampleAt(lnLambda + log10x * std::numbers::ln10).fraction;
}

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

// The logarithms of the ticks' mantissas 1, 2 and 5, as std::log10 gives them, once.
const double LOG10_OF_MANTISSA[] = {0, 0, std::log10(2.0), 0, 0, std::log10(5.0)};

double Tick::log10Value() const {
  const bool known = mantissa > 0 && mantissa < static_cast<int>(std::size(LOG10_OF_MANTISSA));
  return (known ? LOG10_OF_MANTISSA[mantissa] : std::log10(mantissa)) + exponent;
}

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

CurveNodes curveNodesFor(const Frame& frame) {
  const double height = frame.height - 2 * FRACTION_INSET;
  // How far the chord of a step from a sample strays from the curve, in
  // units, found at CHORD_PROBES points along it.
  const auto strayed = [&](const CurveSample& from, double step) {
    const double end = curveSampleAt(from.lnT + step).fraction;
    double most = 0;
    for (int i = 1; i < CHORD_PROBES; ++i) {
      const double share = static_cast<double>(i) / CHORD_PROBES;
      const double curve = curveSampleAt(from.lnT + step * share).fraction;
      most = std::max(most, std::abs(curve - (from.fraction + (end - from.fraction) * share)));
    }
    return most * height;
  };
  CurveNodes nodes;
  CurveSample from = curveSampleAt(LN_T_FIRST_NODE);
  nodes.lnT.push_back(from.lnT);
  nodes.fraction.push_back(from.fraction);
  while (from.lnT < LN_T_LAST_NODE) {
    // A node at the bend's turn, t = 1, leaves each chord on a convex or a
    // concave stretch, where a shorter chord strays no further: so do the
    // chords that the frame's ends cut short, and the search below may halve.
    // A chord of du along u = ln t strays at most du^2/8 |f''| height from
    // the curve, and the bend over a shorter chord is no greater: a step that
    // keeps to the tolerance, which then grows as far as the measured chord
    // keeps to it, for the fewest nodes.
    const double rest = std::min(MAX_NODE_STEP, (from.lnT < 0 ? 0 : LN_T_LAST_NODE) - from.lnT);
    double step = rest;
    if (from.bend > 0) step = std::min(step, std::sqrt(8 * CURVE_TOLERANCE / (height * from.bend)));
    for (;;) {
      const CurveSample to = curveSampleAt(from.lnT + step);
      const double bound = step * step / 8 * height * mostBendBetween(from, to);
      if (bound <= CURVE_TOLERANCE) break;
      step = std::min(step / 2, step * std::sqrt(CURVE_TOLERANCE / bound));
    }
    double longer = std::min(2 * step, rest);
    while (step < rest && strayed(from, longer) <= CURVE_TOLERANCE) {
      step = longer;
      longer = std::min(2 * step, rest);
    }
    for (int i = 0; i < STEP_HALVINGS && step < rest; ++i) {
      const double middle = (step + longer) / 2;
      (strayed(from, middle) <= CURVE_TOLERANCE ? step : longer) = middle;
    }
    from = curveSampleAt(from.lnT + step);
    nodes.lnT.push_back(from.lnT);
    nodes.fraction.push_back(from.fraction);
  }
  return nodes;
}

std::vector<Point> curvePoints(double lambda, const LogAxis& axis, const Frame& frame,
                               const CurveNodes& nodes, const Assay& assay) {
  // The test turns the fraction of samples holding a unit, p, into the
  // fraction positive 1 - SP + (SE + SP - 1) p: p itself for the perfect test,
  // a curve of less height, whose nodes then keep it closer still.
  const double falsePositive = 1 - assay.specificity;
  const double share = assay.sensitivity - falsePositive;
  const auto heightAt = [&](double fraction) {
    return heightOf(falsePositive + share * fraction, frame);
  };
  if (!(lambda > 0) || std::isinf(lambda)) {
    const double y = heightAt(lambda > 0 ? 1.0 : 0.0);
    return {{frame.left, y}, {frame.right(), y}};
  }
  // ln t = ln lambda + ln x climbs by lnTPerUnit along each unit of the frame.
  const double lnTPerUnit = (axis.high - axis.low) * std::numbers::ln10 / frame.width;
  const double lnTLeft = std::log(lambda) + axis.low * std::numbers::ln10;
  const double lnTRight = std::log(lambda) + axis.high * std::numbers::ln10;
  std::vector<Point> points;
  points.reserve(nodes.lnT.size() + 2);
  // A point inside a level run, as the page writes heights, adds nothing:
  // its neighbours are on the same line.
  long long lastHeight = 0;
  bool level = false;
  const auto add = [&](const Point& point) {
    const long long height = tenthsOf(point.y);
    const bool sameHeight = !points.empty() && height == lastHeight;
    if (sameHeight && level)
      points.back() = point;
    else
      points.push_back(point);
    level = sameHeight;
    lastHeight = height;
  };
  add({frame.left, heightAt(curveSampleAt(lnTLeft).fraction)});
  const auto first = std::upper_bound(nodes.lnT.begin(), nodes.lnT.end(), lnTLeft);
  for (auto node = first; node != nodes.lnT.end() && *node < lnTRight; ++node) {
    const double x = frame.left + (*node - lnTLeft) / lnTPerUnit;
    // Nodes closer than a coordinate step, which the page could not tell
    // apart, and the last before the right end too close to it, are left out.
    if (x - points.back().x < MIN_CURVE_STEP || frame.right() - x < MIN_CURVE_STEP) continue;
    add({x, heightAt(nodes.fraction[static_cast<std::size_t>(node - nodes.lnT.begin())])});
  }
  add({frame.right(), heightAt(curveSampleAt(lnTRight).fraction)});
  return points;
}

std::vector<Point> bandOutline(std::optional<double> lowerLimit, std::optional<double> upperLimit,
                               const LogAxis& axis, const Frame& frame, const CurveNodes& nodes,
                               const Assay& assay) {
  // No upper limit: every sample positive, the band reaches the line at 1.
  std::vector<Point> outline =
      curvePoints(upperLimit ? *upperLimit : INFINITY, axis, frame, nodes, assay);
  const std::vector<Point> lower =
      curvePoints(lowerLimit ? *lowerLimit : 0.0, axis, frame, nodes, assay);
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
