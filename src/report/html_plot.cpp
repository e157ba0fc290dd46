// The plots of the HTML page, as SVG: each data set's observed fractions
// against the fitted curve and its confidence band, and the forest plot of
// all data sets' estimates and intervals. The geometry (axes, ticks, curve
// and band points) is plot_geometry's; here it becomes markup, every
// coordinate to a tenth of a unit, written straight into the page's text. A
// page holds thousands of plots, so the markup is kept short: what every
// element of a kind shares is the style sheet's, lines of a kind are one
// path, and the curve and the band are paths of relative steps.

#include "report/html_plot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "report/html_text.h"
#include "report/shown.h"
#include "text/text.h"
#include "text/utf8.h"

namespace kvalo {

namespace {

// The frame leaves room around it for text of up to 20.5 units, the print
// size (9 pt on the plot's 100 mm), with half a tick label to spare on the right.
constexpr double PLOT_WIDTH = 640;
constexpr double PLOT_HEIGHT = 400;
const plot::Frame PLOT_FRAME = {82, 12, 518, 318};
constexpr struct {
  double fraction;
  const char* label;
} Y_TICKS[] = {{0, "0"}, {0.25, "0.25"}, {0.5, "0.5"}, {0.75, "0.75"}, {1, "1"}};
constexpr double TICK_LENGTH = 5;
constexpr double TICK_LABEL_GAP = 25;     // from the axis to a label's baseline
constexpr double TICK_LABEL_SPACE = 3;    // between a tick and its label
constexpr double TEXT_BASELINE_DROP = 5;  // centres a label's digits on its tick
constexpr double X_TITLE_RAISE = 12;      // the x title's baseline above the bottom
constexpr double Y_TITLE_X = 18;

using plot::tenthsOf;

// A number of tenths of a unit as a coordinate, without a trailing ".0",
// written at text (room for TENTHS_CHARACTERS): by hand, as a page holds
// dozens of them per data set. Returns the end.
constexpr std::size_t TENTHS_CHARACTERS = 24;
char* writeTenths(char* text, long long tenths) {
  if (tenths < 0) {
    *text++ = '-';
    tenths = -tenths;
  }
  text = std::to_chars(text, text + TENTHS_CHARACTERS - 3, tenths / 10).ptr;
  if (tenths % 10 != 0) {
    *text++ = '.';
    *text++ = static_cast<char>('0' + tenths % 10);
  }
  return text;
}

void appendTenths(std::string& out, long long tenths) {
  char text[TENTHS_CHARACTERS];
  out.append(text, writeTenths(text, tenths));
}

// A coordinate to a tenth of a unit.
void appendCoordinate(std::string& out, double value) { appendTenths(out, tenthsOf(value)); }

// An attribute of one coordinate; start holds its blank, name and opening quote.
void appendCoordinate(std::string& out, std::string_view start, double value) {
  out += start;
  appendCoordinate(out, value);
  out += '"';
}

std::string coordinate(double value) {
  std::string text;
  appendCoordinate(text, value);
  return text;
}

// A path through the points: a move to the first, then a step to each of
// the others from the one before, as differences of the written coordinates
// so that no rounding adds up along it; closed for an outline. A minus sign
// parts two numbers by itself. Written in place, in room for the most it
// can take, as the band and the curve are most of a plot's bytes.
void appendPath(std::string& out, std::string_view start, const std::vector<plot::Point>& points,
                bool closed) {
  constexpr std::string_view END = "z\"/>";
  out += start;
  out += " d=\"M";
  const std::size_t at = out.size();
  out.resize(at + points.size() * 2 * (TENTHS_CHARACTERS + 1) + END.size());
  char* text = out.data() + at;
  long long x = tenthsOf(points.front().x);
  long long y = tenthsOf(points.front().y);
  text = writeTenths(text, x);
  *text++ = ' ';
  text = writeTenths(text, y);
  for (std::size_t i = 1; i < points.size(); ++i) {
    const long long nextX = tenthsOf(points[i].x);
    const long long nextY = tenthsOf(points[i].y);
    if (i == 1)
      *text++ = 'l';
    else if (nextX >= x)
      *text++ = ' ';
    text = writeTenths(text, nextX - x);
    if (nextY >= y) *text++ = ' ';
    text = writeTenths(text, nextY - y);
    x = nextX;
    y = nextY;
  }
  const std::string_view end = closed ? END : END.substr(1);
  text = std::copy(end.begin(), end.end(), text);
  out.resize(static_cast<std::size_t>(text - out.data()));
}

// One notation for all the labels of an axis: written out when every one of
// them can be, else every one a power of ten.
bool labelsWrittenOut(const std::vector<plot::Tick>& ticks) {
  int lowest = 0;
  int highest = 0;
  bool any = false;
  for (const plot::Tick& tick : ticks) {
    if (!tick.labelled) continue;
    lowest = any ? std::min(lowest, tick.exponent) : tick.exponent;
    highest = any ? std::max(highest, tick.exponent) : tick.exponent;
    any = true;
  }
  return ticksWrittenOut(lowest, highest);
}

// Forest plot geometry, in SVG units.
constexpr double FOREST_WIDTH = 900;
constexpr double FOREST_LABEL_WIDTH = 250;
constexpr double FOREST_ROW_HEIGHT = 18;
constexpr double FOREST_TOP = 10;
constexpr double FOREST_AXIS_SPACE = 46;
constexpr double FOREST_RIGHT_MARGIN = 20;
constexpr double FOREST_TITLE_DROP = 38;
constexpr double FOREST_LABEL_X = 4;
constexpr double FOREST_TEXT_DROP = 4;
constexpr double ARROW_LENGTH = 7;
constexpr double ARROW_HALF_WIDTH = 4;
constexpr double ARROW_OVERHANG = 2;
constexpr double ESTIMATE_RADIUS = 3.5;
constexpr std::size_t FOREST_LABEL_BYTES = 32;

void appendLine(std::string& out, const char* cls, double x1, double y1, double x2, double y2) {
  out += "<line class=\"";
  out += cls;
  out += '"';
  appendCoordinate(out, " x1=\"", x1);
  appendCoordinate(out, " y1=\"", y1);
  appendCoordinate(out, " x2=\"", x2);
  appendCoordinate(out, " y2=\"", y2);
  out += "/>";
}

// A text at (x, y); its class, where it has its own, is in start.
void appendTextAt(std::string& out, std::string_view start, double x, double y,
                  std::string_view text, std::string_view extra = "") {
  out += start;
  appendCoordinate(out, " x=\"", x);
  appendCoordinate(out, " y=\"", y);
  out += extra;
  out += '>';
  out += text;
  out += "</text>";
}

void appendText(std::string& out, const char* cls, double x, double y, std::string_view text,
                std::string_view extra = "") {
  out += "<text class=\"";
  out += cls;
  out += '"';
  appendTextAt(out, "", x, y, text, extra);
}

// A short line from (x, y), written as a path's move and step: "M168.3 330v5".
void appendStroke(std::string& out, double x, double y, char direction, double length) {
  out += 'M';
  appendCoordinate(out, x);
  out += ' ';
  appendCoordinate(out, y);
  out += direction;
  appendCoordinate(out, length);
}

// The ticks are one path, the labels texts in a group of their class.
void appendXAxis(std::string& out, const plot::LogAxis& axis, const plot::Frame& frame) {
  out += "<g class=\"x-axis\">";
  const std::vector<plot::Tick> ticks = plot::ticksOf(axis);
  const bool writtenOut = labelsWrittenOut(ticks);
  if (!ticks.empty()) {
    out += "<path class=\"tick\" d=\"";
    for (const plot::Tick& tick : ticks)
      appendStroke(out, axis.position(tick.log10Value(), frame), frame.bottom(), 'v', TICK_LENGTH);
    out += "\"/>";
  }
  out += "<g class=\"tick-label\">";
  for (const plot::Tick& tick : ticks)
    if (tick.labelled)
      appendTextAt(out, "<text", axis.position(tick.log10Value(), frame),
                   frame.bottom() + TICK_LABEL_GAP,
                   tickValueText(tick.mantissa, tick.exponent, writtenOut, Markup::Svg));
  out += "</g></g>";
}

// The frame, the y axis with its grid and the axis titles: the same in every
// plot but for the x axis title, so made once.
std::string plotFrameMarkup(EstimationMode mode) {
  const plot::Frame& frame = PLOT_FRAME;
  std::string out = "<rect class=\"frame\"";
  appendCoordinate(out, " x=\"", frame.left);
  appendCoordinate(out, " y=\"", frame.top);
  appendCoordinate(out, " width=\"", frame.width);
  appendCoordinate(out, " height=\"", frame.height);
  // 0 and 1 stand inside the frame: each gets its grid line too.
  out += "/><path class=\"grid\" d=\"";
  for (const auto& tick : Y_TICKS)
    appendStroke(out, frame.left, plot::heightOf(tick.fraction, frame), 'h', frame.width);
  out += "\"/><path class=\"tick\" d=\"";
  for (const auto& tick : Y_TICKS)
    appendStroke(out, frame.left - TICK_LENGTH, plot::heightOf(tick.fraction, frame), 'h',
                 TICK_LENGTH);
  out += "\"/><g class=\"tick-label y\">";
  for (const auto& tick : Y_TICKS)
    appendTextAt(out, "<text", frame.left - TICK_LENGTH - TICK_LABEL_SPACE,
                 plot::heightOf(tick.fraction, frame) + TEXT_BASELINE_DROP, tick.label);
  out += "</g>";
  appendText(out, "axis-title", frame.left + frame.width / 2, PLOT_HEIGHT - X_TITLE_RAISE,
             std::string(sizeName(mode)) + " (log scale)");
  const std::string middle = coordinate(frame.top + frame.height / 2);
  appendText(out, "axis-title", Y_TITLE_X, frame.top + frame.height / 2,
             "Fraction of samples positive",
             " transform=\"rotate(-90 " + coordinate(Y_TITLE_X) + " " + middle + ")\"");
  return out;
}

// The key stands under the plot, where it covers nothing of it, in the
// words of the lab: what the band, the line and the points are. Each item's
// swatch is the style sheet's, before its text.
constexpr std::string_view KEY_BAND =
    "<figcaption class=\"key\"><span class=\"key-item band-key\">";
// The curve's words keep a span of their own, as their superscript would
// else stand apart in the item.
constexpr std::string_view KEY_FIT_AND_POINTS =
    " confidence band</span><span class=\"key-item fit-key\"><span>fitted curve 1 &#8722; "
    "e<sup>&#8722;&#955;&#770;x</sup></span></span><span class=\"key-item point-key\">"
    "observed (point area: samples tested, largest ";
// Under an imperfect test the curve is SE - (SE + SP - 1) e^-(lambda-hat x).
constexpr std::string_view KEY_TEST_FIT_AND_POINTS =
    " confidence band</span><span class=\"key-item fit-key\"><span>fitted curve SE &#8722; (SE "
    "+ SP &#8722; 1) e<sup>&#8722;&#955;&#770;x</sup></span></span><span class=\"key-item "
    "point-key\">observed (point area: samples tested, largest ";

// An arrowhead pointing off the axis (direction -1 left, 1 right), its tip
// just past a bar's end.
void appendArrow(std::string& out, double tip, double y, double direction) {
  out += "<path class=\"bar-open\" d=\"M";
  appendCoordinate(out, tip);
  out += ' ';
  appendCoordinate(out, y);
  out += 'l';
  appendCoordinate(out, -direction * ARROW_LENGTH);
  out += ' ';
  appendCoordinate(out, -ARROW_HALF_WIDTH);
  out += 'v';
  appendCoordinate(out, 2 * ARROW_HALF_WIDTH);
  out += "z\"/>";
}

// The bars of the limits beside the band: the band's own (LR) and each
// method's, BAR_GAP apart, to the right of where the band is widest (to the
// left where the frame ends first), each a line with end ticks and its short
// name above the frame's top.
constexpr double BAR_GAP = 18;
constexpr double BAR_END = 3;  // half the length of a bar's end ticks
constexpr double BAR_NAME_DROP = 11;

void appendLimitsBar(std::string& out, double x, double log10Size, std::optional<double> lower,
                     std::optional<double> upper, std::string_view name, const std::string& title,
                     const plot::Frame& frame) {
  const double top = plot::heightOf(upper ? plot::fractionAt(*upper, log10Size) : 1, frame);
  const double bottom = plot::heightOf(lower ? plot::fractionAt(*lower, log10Size) : 0, frame);
  out += "<g class=\"limits-bar\"><title>";
  out += title;
  out += "</title>";
  appendLine(out, "bar", x, top, x, bottom);
  appendLine(out, "bar", x - BAR_END, top, x + BAR_END, top);
  appendLine(out, "bar", x - BAR_END, bottom, x + BAR_END, bottom);
  appendText(out, "tick-label", x, frame.top + BAR_NAME_DROP, name);
  out += "</g>";
}

// A limit as the bars' titles give it: absent is the end of the scale.
std::string limitTitle(std::optional<double> limit, double end) {
  return figureText(limit.value_or(end), Markup::Plain);
}

// The bars stand on the lambda scale; their titles give the mode's figures.
void appendMethodBars(std::string& out, const Analysis& analysis, EstimationMode mode,
                      const plot::LogAxis& axis, const plot::Frame& frame,
                      const std::vector<IntervalMethod>& methods) {
  const Shown lambda = shownOf(analysis, Scale::Density, Precision::Accurate);
  const Shown figures = shownOf(analysis, scaleOf(mode), Precision::Accurate);
  const double log10Size = plot::widestBandLog10Size(lambda.lower, lambda.upper, axis);
  const double x0 = axis.position(log10Size, frame);
  const double direction =
      x0 + BAR_GAP * static_cast<double>(methods.size() + 1) > frame.right() ? -1 : 1;
  const double top = figures.scaleTop();
  appendLimitsBar(out, x0, log10Size, lambda.lower, lambda.upper, "LR",
                  "likelihood-ratio limits (the band) " + limitTitle(figures.lower, 0) + " to " +
                      limitTitle(figures.upper, top),
                  frame);
  int shown = 0;
  for (const IntervalMethod method : methods) {
    const std::optional<ShownInterval> limits = shownInterval(analysis, method, Scale::Density);
    const std::optional<ShownInterval> titled = shownInterval(analysis, method, scaleOf(mode));
    if (!limits || limits->none || !titled) continue;
    ++shown;
    appendLimitsBar(out, x0 + direction * BAR_GAP * shown, log10Size, limits->lower, limits->upper,
                    methodBarName(method),
                    std::string(shownMethodName(method)) + " limits " +
                        limitTitle(titled->lower, 0) + " to " + limitTitle(titled->upper, top),
                    frame);
  }
}

}  // namespace

std::string_view methodBarName(IntervalMethod method) {
  switch (method) {
    case IntervalMethod::Score:
      return "S";
    case IntervalMethod::SkewScore:
      return "SS";
    case IntervalMethod::Wald:
      return "W";
    case IntervalMethod::Exact:
      return "E";
    case IntervalMethod::Jeffreys:
      break;
  }
  return "J";
}

void appendDataSetPlot(std::string& out, const DataSet& dataSet, const Analysis& analysis,
                       EstimationMode mode, double confidencePercent,
                       const std::vector<IntervalMethod>& methods) {
  static const std::string SEED_FRAME = plotFrameMarkup(EstimationMode::SeedProportion);
  static const std::string DENSITY_FRAME = plotFrameMarkup(EstimationMode::Density);
  const plot::Frame& frame = PLOT_FRAME;
  const plot::LogAxis axis = plot::logAxisOf(dataSet.sampleSize, dataSet.sizeCount);
  // The page's own SVG needs no namespace: HTML gives it.
  static const std::string OPENING =
      "<figure class=\"plot-figure\"><svg class=\"plot\" viewBox=\"0 0 " + coordinate(PLOT_WIDTH) +
      " " + coordinate(PLOT_HEIGHT) +
      "\" role=\"img\" aria-label=\"Observed and fitted fraction "
      "of samples positive\">";
  out += OPENING;
  out += mode == EstimationMode::Density ? DENSITY_FRAME : SEED_FRAME;
  appendXAxis(out, axis, frame);

  static const plot::CurveNodes NODES = plot::curveNodesFor(frame);
  const Shown lambda = shownOf(analysis, Scale::Density, Precision::Accurate);
  appendPath(out, "<path class=\"band\"",
             plot::bandOutline(lambda.lower, lambda.upper, axis, frame, NODES, analysis.assay),
             true);
  appendPath(out, "<path class=\"fit\"",
             plot::curvePoints(lambda.estimate, axis, frame, NODES, analysis.assay), false);
  out += "<g class=\"observed\">";
  const int mostTested = *std::max_element(dataSet.tested, dataSet.tested + dataSet.sizeCount);
  for (int i = 0; i < dataSet.sizeCount; ++i) {
    const double x = axis.position(std::log10(dataSet.sampleSize[i]), frame);
    const double fraction =
        static_cast<double>(dataSet.positive[i]) / static_cast<double>(dataSet.tested[i]);
    appendCoordinate(out, "<circle cx=\"", x);
    appendCoordinate(out, " cy=\"", plot::heightOf(fraction, frame));
    appendCoordinate(out, " r=\"", plot::markerRadius(dataSet.tested[i], mostTested));
    out += "><title>";
    appendInteger(out, dataSet.positive[i]);
    out += " of ";
    appendInteger(out, dataSet.tested[i]);
    out += " positive at ";
    appendDataNumberText(out, dataSet.sampleSize[i], Markup::Plain);
    out += ", fitted ";
    appendFigureText(out, analysis.fitted[i], Markup::Plain);
    out += "</title></circle>";
  }
  out += "</g>";
  if (!methods.empty()) appendMethodBars(out, analysis, mode, axis, frame, methods);
  out += "</svg>";
  out += KEY_BAND;
  out += percentText(confidencePercent);
  out += isPerfect(analysis.assay) ? KEY_FIT_AND_POINTS : KEY_TEST_FIT_AND_POINTS;
  appendInteger(out, mostTested);
  out += ")</span>";
  if (!methods.empty())
    out +=
        "<span class=\"key-item\"><span>bars: the limits of each method where the band is "
        "widest, LR the band's own</span></span>";
  out += "</figcaption></figure>";
}

std::string_view sizeName(EstimationMode mode) {
  return mode == EstimationMode::Density ? "Amount per sample" : "Seeds per sample";
}

ForestPlot::ForestPlot(const plot::LogAxis& axis, EstimationMode mode, double confidencePercent)
    : axis_(axis), mode_(mode), confidencePercent_(confidencePercent) {}

void ForestPlot::beginPanel(std::string& out, int rows) {
  frame_ = {FOREST_LABEL_WIDTH, FOREST_TOP, FOREST_WIDTH - FOREST_LABEL_WIDTH - FOREST_RIGHT_MARGIN,
            FOREST_ROW_HEIGHT * rows};
  out +=
      "<div class=\"forest-page\"><svg class=\"forest-panel\" "
      "xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
      coordinate(FOREST_WIDTH) + " " + coordinate(frame_.bottom() + FOREST_AXIS_SPACE) +
      "\" role=\"img\" aria-label=\"Forest plot\">";
}

void ForestPlot::addRow(std::string& out, int row, const ForestRow& entry) {
  const double y = FOREST_TOP + FOREST_ROW_HEIGHT * (row + 0.5);
  const plot::ForestBar bar =
      plot::forestBar(entry.estimate, entry.lower, entry.upper, axis_, frame_);
  const std::string_view label = withoutTrailingBlanks(entry.label);
  const std::string_view cut = utf8Prefix(label, FOREST_LABEL_BYTES);
  std::string text =
      std::to_string(entry.number) + ". " + (label.empty() ? "(no label)" : htmlEscaped(cut));
  if (cut.size() < label.size()) text += "&#8230;";
  text += "<title>" + labelPlain(label) + "</title>";
  appendText(out, entry.improbable ? "forest-label is-improbable" : "forest-label", FOREST_LABEL_X,
             y + FOREST_TEXT_DROP, text);
  appendLine(out, "bar", bar.from, y, bar.to, y);
  if (bar.openLeft) appendArrow(out, bar.from - ARROW_OVERHANG, y, -1);
  if (bar.openRight) appendArrow(out, bar.to + ARROW_OVERHANG, y, 1);
  if (bar.estimate)
    out += "<circle class=\"bar-estimate\" cx=\"" + coordinate(*bar.estimate) + "\" cy=\"" +
           coordinate(y) + "\" r=\"" + coordinate(ESTIMATE_RADIUS) + "\"/>";
}

void ForestPlot::endPanel(std::string& out) {
  appendLine(out, "tick", frame_.left, frame_.bottom(), frame_.right(), frame_.bottom());
  appendXAxis(out, axis_, frame_);
  appendText(out, "axis-title", frame_.left + frame_.width / 2, frame_.bottom() + FOREST_TITLE_DROP,
             std::string(mode_ == EstimationMode::Density ? "Density &#955;"
                                                          : "Proportion of infected seeds") +
                 " with its " + percentText(confidencePercent_) + " confidence limits (log scale)");
  out += "</svg></div>\n";
}

}  // namespace kvalo
