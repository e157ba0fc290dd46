#pragma once
// The geometry of the HTML page's plots, apart from any markup: log axes from
// the values they must show, their ticks, the fitted curve 1 - e^(-lambda x)
// and the confidence band as points in the plot's own units, the observed
// points' sizes, and the rows of the forest plot. Values are handled as their
// base-10 logarithms, so that sizes from 1e-300 to 1e300 place as well as 1
// to 1000 and nothing overflows.

#include <cmath>
#include <optional>
#include <vector>

#include "data_set.h"

namespace kvalo::plot {

/// Coordinates are written to a tenth of a unit: 10 steps to the unit.
constexpr double COORDINATE_STEPS = 10;

/// A coordinate in the tenths of a unit that the page writes, rounded half
/// away from zero as std::llround rounds, without its call for the
/// coordinates of a page (below 2^52 tenths, where a double's fraction is exact).
constexpr double EXACT_FRACTION_LIMIT = 4503599627370496.0;  // 2^52
inline long long tenthsOf(double value) {
  const double scaled = value * COORDINATE_STEPS;
  if (!(std::abs(scaled) < EXACT_FRACTION_LIMIT)) return std::llround(scaled);
  const auto whole = static_cast<long long>(scaled);  // towards zero
  const double rest = scaled - static_cast<double>(whole);
  return whole + (rest >= 0.5 ? 1 : 0) - (rest <= -0.5 ? 1 : 0);
}

/// The radii of the observed points, in SVG user units (see markerRadius).
constexpr double MAX_MARKER_RADIUS = 9;
constexpr double MIN_MARKER_RADIUS = 1.5;
/// The largest point's radius and its outline, with a unit to spare.
constexpr double FRACTION_INSET = MAX_MARKER_RADIUS + 2;

/// The area inside a plot's axes, in SVG user units; y grows downwards.
struct Frame {
  double left = 0, top = 0, width = 0, height = 0;
  double right() const { return left + width; }
  double bottom() const { return top + height; }
};

/// A point in SVG user units.
struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

/// A log axis: the base-10 logarithms of its two ends.
struct LogAxis {
  double low = 0, high = 1;
  /// The horizontal position of the value whose logarithm is log10Value.
  double position(double log10Value, const Frame& frame) const;
};

/// The axis for positive values whose logarithms run from log10Smallest to
/// log10Largest: a margin on each side, so that no point sits on the frame, and
/// one decade around a single value.
LogAxis logAxisOf(double log10Smallest, double log10Largest);

/// The axis for a data set's sample sizes (all > 0).
LogAxis logAxisOf(const double* sizes, int count);

/// A tick at mantissa x 10^exponent, the mantissa 1, 2 or 5.
struct Tick {
  int mantissa = 1;
  int exponent = 0;
  bool labelled = true;  // unlabelled ticks only mark decades between labels
  double log10Value() const;
};

/// At most MAX_TICK_LABELS labelled ticks: 1, 2 and 5 of each decade on an axis
/// of less than MANY_DECADES, every decade (or every n-th, the rest unlabelled)
/// on a longer one.
constexpr int MAX_TICK_LABELS = 8;
constexpr double MANY_DECADES = 2.5;
std::vector<Tick> ticksOf(const LogAxis& axis);

/// The height of fraction positive y (0 ... 1) in the frame: 0 and 1 stand
/// FRACTION_INSET inside its bottom and top, so that the largest observed
/// point at either stays inside the frame, clear of the tick labels.
double heightOf(double fraction, const Frame& frame);

/// Where the curve 1 - e^-t needs its points, as values of ln t with the
/// curve's fraction there, for plots in frames of one height: its chords
/// between them stay within a fifth of a unit of it (as measured at 32
/// points along each), the fewest nodes that do, wherever it stands on
/// a log axis, since a curve at another lambda or on a longer axis is the
/// same curve moved or squeezed along ln t. Made once for the page's plots.
struct CurveNodes {
  std::vector<double> lnT, fraction;
};
CurveNodes curveNodesFor(const Frame& frame);

/// Points across the frame's whole width on the curve P = 1 - e^(-lambda x),
/// under an imperfect test SE - (SE + SP - 1) e^(-lambda x): lambda 0 is the
/// line at 0 (1 - SP), infinity the line at 1 (SE). As many as its bends
/// need: its ends and the nodes (made for the frame) between them, none
/// closer to the one before than a tenth of a unit; runs where it is level
/// to a tenth of a unit, as the page writes it, keep only their ends.
std::vector<Point> curvePoints(double lambda, const LogAxis& axis, const Frame& frame,
                               const CurveNodes& nodes, const Assay& assay = {});

/// The outline of the confidence band: the curve at the upper limit from left
/// to right, then the curve at the lower limit back. Without a lower limit (no
/// positive sample) the band reaches down to the curve at 0, without an upper
/// limit (no negative sample) up to the curve at infinity.
std::vector<Point> bandOutline(std::optional<double> lowerLimit, std::optional<double> upperLimit,
                               const LogAxis& axis, const Frame& frame, const CurveNodes& nodes,
                               const Assay& assay = {});

/// The fraction positive of the curve 1 - e^(-lambda x) at the size whose
/// logarithm is log10Size: 0 for lambda 0, 1 for infinity.
double fractionAt(double lambda, double log10Size);

/// Where the band parts the most, as the log10 of a size: between two limits
/// L < U, where e^(-L x) - e^(-U x) is largest, x = ln(U/L)/(U - L); with one
/// limit, where its curve stands at 1/2. Kept within the axis, a tenth of
/// its length from each end.
double widestBandLog10Size(std::optional<double> lowerLimit, std::optional<double> upperLimit,
                           const LogAxis& axis);

/// The radius of an observed point whose area grows with the samples tested,
/// the most tested of the data set drawn at MAX_MARKER_RADIUS, none below
/// MIN_MARKER_RADIUS so that every point shows.
double markerRadius(int tested, int mostTested);

/// One data set's row of the forest plot, its horizontal positions in the frame.
struct ForestBar {
  double from = 0, to = 0;         // the interval's ends
  std::optional<double> estimate;  // where the estimate stands on the axis
  bool openLeft = false;           // reaches down to 0, off the axis
  bool openRight = false;          // reaches up to infinity, off the axis
};

/// The bar of an estimate and its limits, in the units of the axis. Without a
/// lower limit the bar reaches to 0, off the axis on the left; without an upper
/// limit to the estimate when it is finite (a proportion of 1), else to
/// infinity, off the axis on the right. An estimate of 0 or infinity gets no mark.
ForestBar forestBar(double estimate, std::optional<double> lowerLimit,
                    std::optional<double> upperLimit, const LogAxis& axis, const Frame& frame);

}  // namespace kvalo::plot
