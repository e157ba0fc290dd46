#include "report/plot_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kvalo::plot {
namespace {

// x 50 ... 550, y 10 ... 310; fraction 1 at 21 and 0 at 299, FRACTION_INSET inside.
const Frame FRAME = {50, 10, 500, 300};
constexpr double AT_ZERO = 299;
constexpr double SPAN = 278;

// The page's coordinates round as std::llround does, ties away from zero,
// also past where its quick way holds.
TEST(PlotGeometry, CoordinatesRoundToTenthsAsLlroundDoes) {
  for (const double value : {0.0, 0.25, 0.35, -0.25, -0.35, 0.04999999999999999, 12.34, 599.95,
                             -7.0, 4.5e14, 1e20, -1e20})
    EXPECT_EQ(tenthsOf(value), std::llround(value * COORDINATE_STEPS)) << value;
}

TEST(PlotGeometry, PointsAtZeroAndOneStayInsideTheFrame) {
  EXPECT_DOUBLE_EQ(heightOf(0, FRAME), AT_ZERO);
  EXPECT_DOUBLE_EQ(heightOf(1, FRAME), AT_ZERO - SPAN);
  EXPECT_DOUBLE_EQ(heightOf(0.5, FRAME), 160);
  EXPECT_DOUBLE_EQ(heightOf(-1, FRAME), AT_ZERO) << "clamped";
  EXPECT_LT(heightOf(0, FRAME) + MAX_MARKER_RADIUS, FRAME.bottom());
  EXPECT_GT(heightOf(1, FRAME) - MAX_MARKER_RADIUS, FRAME.top);
}

TEST(PlotGeometry, AxisCoversTheSizesWithAMarginOnEachSide) {
  const struct {
    std::vector<double> sizes;
    double low, high;
    const char* catches;
  } cases[] = {
      {{100, 400, 1000}, 1.75, 3.25, "a quarter decade beyond a short span"},
      {{1000, 100, 400}, 1.75, 3.25, "the extremes, not the first and last rows"},
      {{10}, 0.5, 1.5, "one size: a decade around it, not an empty span"},
      {{5, 5, 5}, std::log10(5.0) - 0.5, std::log10(5.0) + 0.5, "equal sizes"},
      {{1e-300, 1e300}, -330, 330, "a long span: 5 % of it, and no overflow"},
  };
  for (const auto& c : cases) {
    const LogAxis axis = logAxisOf(c.sizes.data(), static_cast<int>(c.sizes.size()));
    EXPECT_NEAR(axis.low, c.low, 1e-9) << c.catches;
    EXPECT_NEAR(axis.high, c.high, 1e-9) << c.catches;
  }
  const LogAxis axis{1, 3};
  EXPECT_DOUBLE_EQ(axis.position(1, FRAME), 50);
  EXPECT_DOUBLE_EQ(axis.position(2, FRAME), 300);
  EXPECT_DOUBLE_EQ(axis.position(3, FRAME), 550);
}

std::vector<std::pair<int, int>> labelled(const std::vector<Tick>& ticks) {
  std::vector<std::pair<int, int>> values;
  for (const Tick& tick : ticks)
    if (tick.labelled) values.emplace_back(tick.mantissa, tick.exponent);
  return values;
}

TEST(PlotGeometry, LogTicksAreOneTwoFiveOnShortAxesAndSpacedDecadesOnLongOnes) {
  using Ticks = std::vector<std::pair<int, int>>;
  // 100 ... 1000 seeds: 1, 2 and 5 of each decade inside, 50 and 2000 outside.
  EXPECT_EQ(labelled(ticksOf({1.75, 3.25})), (Ticks{{1, 2}, {2, 2}, {5, 2}, {1, 3}}));
  // A dilution series 0.001 ... 0.1 spans 2.5 decades with its margins: decades.
  EXPECT_EQ(labelled(ticksOf({-3.25, -0.75})), (Ticks{{1, -3}, {1, -2}, {1, -1}}));

  // 21 decades: every decade marked, every third labelled.
  const std::vector<Tick> medium = ticksOf({0, 20});
  EXPECT_EQ(medium.size(), 21u);
  EXPECT_EQ(labelled(medium), (Ticks{{1, 0}, {1, 3}, {1, 6}, {1, 9}, {1, 12}, {1, 15}, {1, 18}}));

  // 661 decades: only the labelled ones are marked, at most eight, all inside.
  const LogAxis huge{-330, 330};
  const std::vector<Tick> ticks = ticksOf(huge);
  EXPECT_LE(ticks.size(), static_cast<std::size_t>(MAX_TICK_LABELS));
  EXPECT_GE(ticks.size(), 4u);
  for (const Tick& tick : ticks) {
    EXPECT_TRUE(tick.labelled);
    EXPECT_GE(tick.log10Value(), huge.low);
    EXPECT_LE(tick.log10Value(), huge.high);
  }
}

const CurveNodes NODES = curveNodesFor(FRAME);

// The height of the curve 1 - e^(-lambda x) at a horizontal position, as exact as doubles go.
double curveHeightAt(double lambda, const LogAxis& axis, double x) {
  const double log10Size = axis.low + (axis.high - axis.low) * (x - FRAME.left) / FRAME.width;
  return heightOf(-std::expm1(-lambda * std::pow(10.0, log10Size)), FRAME);
}

// The drawn curve between its points, at x.
double drawnHeightAt(const std::vector<Point>& points, double x) {
  std::size_t i = 1;
  while (i + 1 < points.size() && points[i].x < x) ++i;
  const Point& a = points[i - 1];
  const Point& b = points[i];
  return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
}

TEST(PlotGeometry, CurveKeepsToAFifthOfAUnitWithAsFewPointsAsItsBendsNeed) {
  const struct {
    double lambda;
    LogAxis axis;
    std::size_t mostPoints;
    const char* catches;
  } cases[] = {
      {0.01, {1, 3}, 30, "10 ... 1000: the whole rise, both bends"},
      {0.0123, {0.75, 2.2}, 24, "a decade and a half, as the examples' plots"},
      {1e-5, {1, 3}, 8, "only the foot: a rise of 3 units, few points"},
      {0.01, {-6, 6}, 40, "twelve decades: a steep rise"},
  };
  for (const auto& c : cases) {
    const std::vector<Point> points = curvePoints(c.lambda, c.axis, FRAME, NODES);
    EXPECT_LE(points.size(), c.mostPoints) << c.catches;
    ASSERT_GE(points.size(), 2u) << c.catches;
    EXPECT_DOUBLE_EQ(points.front().x, FRAME.left) << c.catches;
    EXPECT_DOUBLE_EQ(points.back().x, FRAME.right()) << c.catches;
    for (std::size_t i = 1; i < points.size(); ++i) {
      EXPECT_GE(points[i].x - points[i - 1].x, 0.1 - 1e-9) << c.catches;
      EXPECT_LE(points[i].y, points[i - 1].y) << "a rising curve climbs the page: " << c.catches;
    }
    for (const Point& point : points)
      EXPECT_NEAR(point.y, curveHeightAt(c.lambda, c.axis, point.x), 1e-9) << c.catches;
    // Between the points, every hundredth of a unit across the frame: a
    // fifth of a unit as the nodes' chords were measured, and a little more
    // where an end of the frame cuts a chord short.
    constexpr int STEPS_PER_UNIT = 100;
    const int steps = static_cast<int>(FRAME.width) * STEPS_PER_UNIT;
    for (int i = 0; i <= steps; ++i) {
      const double x = FRAME.left + static_cast<double>(i) / STEPS_PER_UNIT;
      ASSERT_NEAR(drawnHeightAt(points, x), curveHeightAt(c.lambda, c.axis, x), 0.22)
          << c.catches << " at " << x;
    }
  }
}

TEST(PlotGeometry, FlatRunsKeepOnlyTheirEndsAndExtremeProductsStayFinite) {
  const LogAxis axis{1, 3};
  // The estimate of no positives is 0 and of no negatives infinity: straight lines.
  EXPECT_EQ(curvePoints(0, axis, FRAME, NODES), (std::vector<Point>{{50, 299}, {550, 299}}));
  EXPECT_EQ(curvePoints(INFINITY, axis, FRAME, NODES), (std::vector<Point>{{50, 21}, {550, 21}}));

  // lambda x from 1e-310 to 1e310: 0, a step a unit wide, 1; every coordinate finite.
  const LogAxis huge{-330, 330};
  const std::vector<Point> step = curvePoints(1e-20, huge, FRAME, NODES);
  EXPECT_LT(step.size(), 30u) << "the flat runs collapse, the step has a point a tenth";
  EXPECT_EQ(step.front().y, 299);
  EXPECT_EQ(step.back().y, 21);
  for (const Point& point : step) EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y));
}

TEST(PlotGeometry, BandRunsBetweenTheLimitCurvesOrToTheLineAtZeroOrOne) {
  const LogAxis axis{1, 3};
  const struct {
    std::optional<double> lower, upper;
    double lowerEdgeY, upperEdgeY;  // at the frame's left end, where both curves are low
    const char* catches;
  } cases[] = {
      {0.001, 0.1, AT_ZERO - SPAN * (1 - std::exp(-0.01)), AT_ZERO - SPAN * (1 - std::exp(-1.0)),
       "both limits: the curves at each"},
      {std::nullopt, 0.1, AT_ZERO, AT_ZERO - SPAN * (1 - std::exp(-1.0)),
       "no positives: from the line at 0 to the upper limit's curve"},
      {0.001, std::nullopt, AT_ZERO - SPAN * (1 - std::exp(-0.01)), AT_ZERO - SPAN,
       "no negatives: from the lower limit's curve to the line at 1"},
  };
  for (const auto& c : cases) {
    const std::vector<Point> outline = bandOutline(c.lower, c.upper, axis, FRAME, NODES);
    // Out along the upper edge from the left, back along the lower edge.
    EXPECT_NEAR(outline.front().y, c.upperEdgeY, 1e-9) << c.catches;
    EXPECT_DOUBLE_EQ(outline.front().x, FRAME.left) << c.catches;
    EXPECT_NEAR(outline.back().y, c.lowerEdgeY, 1e-9) << c.catches;
    EXPECT_DOUBLE_EQ(outline.back().x, FRAME.left) << c.catches;
    for (const Point& point : outline) {
      EXPECT_GE(point.y, FRAME.top) << c.catches;
      EXPECT_LE(point.y, FRAME.bottom()) << c.catches;
    }
  }
}

TEST(PlotGeometry, PointAreaGrowsWithTheNumberTested) {
  EXPECT_DOUBLE_EQ(markerRadius(40, 40), MAX_MARKER_RADIUS);
  EXPECT_DOUBLE_EQ(markerRadius(10, 40), MAX_MARKER_RADIUS / 2) << "a quarter of the area";
  EXPECT_DOUBLE_EQ(markerRadius(1, 2'000'000'000), MIN_MARKER_RADIUS) << "still visible";
}

TEST(PlotGeometry, ForestBarsForEachCase) {
  const LogAxis axis{-3, 1};  // 0.001 ... 10 over x 50 ... 550
  const struct {
    double estimate;
    std::optional<double> lower, upper;
    double from, to;
    std::optional<double> mark;
    bool openLeft, openRight;
    const char* catches;
  } cases[] = {
      {0.1, 0.01, 1, 175, 425, 300, false, false, "both limits, the estimate between"},
      {0, std::nullopt, 0.01, 50, 175, std::nullopt, true, false, "no positives: down to 0"},
      {INFINITY, 0.01, std::nullopt, 175, 550, std::nullopt, false, true,
       "density, no negatives: up to infinity"},
      {1, 0.01, std::nullopt, 175, 425, 425, false, false,
       "proportion, no negatives: the estimate 1 is on the axis"},
      {1e-9, 1e-10, 1e9, 50, 550, 50, false, false, "values off the axis stay at its ends"},
  };
  for (const auto& c : cases) {
    const ForestBar bar = forestBar(c.estimate, c.lower, c.upper, axis, FRAME);
    EXPECT_NEAR(bar.from, c.from, 1e-9) << c.catches;
    EXPECT_NEAR(bar.to, c.to, 1e-9) << c.catches;
    EXPECT_EQ(bar.estimate.has_value(), c.mark.has_value()) << c.catches;
    if (bar.estimate && c.mark) {
      EXPECT_NEAR(*bar.estimate, *c.mark, 1e-9) << c.catches;
    }
    EXPECT_EQ(bar.openLeft, c.openLeft) << c.catches;
    EXPECT_EQ(bar.openRight, c.openRight) << c.catches;
  }
}

}  // namespace
}  // namespace kvalo::plot
