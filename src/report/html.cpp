#include "report/html.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "fault.h"
#include "report/plot_geometry.h"
#include "report/report.h"
#include "report/shown.h"
#include "text/text.h"

namespace kvalo {

namespace {

// ---------------------------------------------------------------- text

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD
constexpr unsigned char FIRST_LATIN1_LETTER = 0xA0;
constexpr int FIGURE_DIGITS = 3;
// Figures whose decimal exponent lies here are written out in full
// (0.000123 ... 123000); others as a mantissa times a power of ten.
constexpr int PLAIN_LOWEST_EXPONENT = -4;
constexpr int PLAIN_HIGHEST_EXPONENT = 5;
constexpr std::size_t NUMBER_CHARACTERS = 40;
constexpr std::string_view MINUS = "\xE2\x88\x92";          // U+2212
constexpr std::string_view INFINITY_SIGN = "\xE2\x88\x9E";  // U+221E
constexpr std::string_view TIMES = "\xC3\x97";              // U+00D7
constexpr std::size_t FOREST_LABEL_BYTES = 32;

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 sequence at text[i], 0 when none starts there
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t utf8Length(std::string_view text, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size() || at(1) < low || at(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (!isContinuation(at(k))) return 0;
  return length;
}

void appendLatin1(std::string& out, unsigned char c) {
  out += static_cast<char>(0xC0 | (c >> 6));
  out += static_cast<char>(0x80 | (c & 0x3F));
}

// The first bytes of a text, cut where a character begins.
std::string_view cutAt(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = 0;
  while (end < bytes) {
    const std::size_t length = std::max<std::size_t>(utf8Length(text, end), 1);
    if (end + length > bytes) break;
    end += length;
  }
  return text.substr(0, end);
}

struct Scientific {
  bool negative = false;
  std::string digits;  // without the point
  int exponent = 0;    // of the first digit
};

// The decimal digits of a finite non-zero value: `digits` significant ones, or
// the shortest that read back exactly (digits 0).
Scientific scientificOf(double value, int digits) {
  char text[NUMBER_CHARACTERS];
  const auto result =
      digits > 0 ? std::to_chars(text, text + sizeof text, value, std::chars_format::scientific,
                                 digits - 1)
                 : std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  const std::string_view written(text, static_cast<std::size_t>(result.ptr - text));
  Scientific parts;
  const std::size_t e = written.find('e');
  for (const char c : written.substr(0, e)) {
    if (c == '-') parts.negative = true;
    if (c >= '0' && c <= '9') parts.digits += c;
  }
  const std::string_view exponent = written.substr(e + 1);
  const bool negativeExponent = exponent.front() == '-';
  std::from_chars(exponent.data() + 1, exponent.data() + exponent.size(), parts.exponent);
  if (negativeExponent) parts.exponent = -parts.exponent;
  return parts;
}

std::string signedInteger(int value) {
  return value < 0 ? std::string(MINUS) + std::to_string(-static_cast<std::int64_t>(value))
                   : std::to_string(value);
}

std::string powerOfTen(int exponent, Markup markup) {
  if (markup == Markup::Html) return "10<sup>" + signedInteger(exponent) + "</sup>";
  if (markup == Markup::Plain) return "10^" + signedInteger(exponent);
  return "10<tspan class=\"exponent\" dy=\"-0.45em\">" + signedInteger(exponent) +
         "</tspan><tspan dy=\"0.45em\"> </tspan>";
}

std::string numberText(const Scientific& parts, Markup markup) {
  std::string text = parts.negative ? std::string(MINUS) : std::string();
  const std::string& d = parts.digits;
  const int e = parts.exponent;
  if (e >= PLAIN_LOWEST_EXPONENT && e <= PLAIN_HIGHEST_EXPONENT) {
    if (e < 0) return text + "0." + std::string(static_cast<std::size_t>(-e - 1), '0') + d;
    const std::size_t whole = static_cast<std::size_t>(e) + 1;
    if (d.size() <= whole) return text + d + std::string(whole - d.size(), '0');
    return text + d.substr(0, whole) + "." + d.substr(whole);
  }
  if (d != "1")
    text += d.substr(0, 1) + (d.size() > 1 ? "." + d.substr(1) : "") + std::string(TIMES);
  return text + powerOfTen(e, markup);
}

std::string nonFiniteOrZero(double value) {
  if (value == 0) return "0";
  if (std::isnan(value)) return "&#8211;";
  return value < 0 ? std::string(MINUS) + std::string(INFINITY_SIGN) : std::string(INFINITY_SIGN);
}

std::string percentText(double percent) {
  char text[NUMBER_CHARACTERS];
  const auto result = std::to_chars(text, text + sizeof text, percent);
  return std::string(text, result.ptr) + "&#160;%";
}

// ---------------------------------------------------------------- figures

// An end of the scale, exact: 0, infinity, or a proportion of 1; not a
// figure to three digits.
std::string scaleEndText(double value) {
  if (std::isinf(value)) return std::string(INFINITY_SIGN);
  return value == 0 ? "0" : "1";
}

std::string estimateText(const Shown& shown) {
  return shown.estimateIsScaleEnd() ? scaleEndText(shown.estimate) : figureText(shown.estimate);
}

const AccurateFigures& accurateOf(const Analysis& analysis) {
  if (!analysis.accurate)
    raiseFault(
        {" *** FAULT - the HTML page was handed a data set without its accurate figures ***"});
  return *analysis.accurate;
}

bool isImprobable(const AccurateFigures& accurate) {
  return accurate.rarityIndex < IMPROBABLE_RARITY_INDEX;
}

std::string_view estimateName(EstimationMode mode) {
  return mode == EstimationMode::Density ? "Estimated density &#955;&#770;"
                                         : "Estimated proportion of infected seeds";
}

std::string_view sizeName(EstimationMode mode) {
  return mode == EstimationMode::Density ? "Amount per sample" : "Seeds per sample";
}

// An interval without a limit reaches the end of the scale.
std::string lowerText(const Shown& shown) {
  return shown.lower ? figureText(*shown.lower) : scaleEndText(0);
}

std::string upperText(const Shown& shown) {
  return shown.upper ? figureText(*shown.upper) : scaleEndText(shown.scaleTop());
}

// ---------------------------------------------------------------- the plot

constexpr double PLOT_WIDTH = 640;
constexpr double PLOT_HEIGHT = 400;
constexpr double PLOT_FRAME_LEFT = 64;
constexpr double PLOT_FRAME_TOP = 14;
const plot::Frame PLOT_FRAME = {PLOT_FRAME_LEFT, PLOT_FRAME_TOP, 560, 324};
constexpr struct {
  double fraction;
  const char* label;
} Y_TICKS[] = {{0, "0"}, {0.25, "0.25"}, {0.5, "0.5"}, {0.75, "0.75"}, {1, "1"}};
constexpr double TICK_LENGTH = 5;
constexpr double TICK_LABEL_GAP = 16;     // from the axis to a label's baseline
constexpr double TICK_LABEL_SPACE = 3;    // between a tick and its label
constexpr double TEXT_BASELINE_DROP = 4;  // centres 12-unit text on its point
constexpr double X_TITLE_RAISE = 14;      // the x title's baseline above the bottom
constexpr double Y_TITLE_X = 16;

// A coordinate to a tenth of a unit, without a trailing ".0": written by hand,
// as a page holds hundreds of them per data set.
void appendCoordinate(std::string& out, double value) {
  long long tenths = std::llround(value * plot::COORDINATE_STEPS);
  char text[NUMBER_CHARACTERS];
  char* end = text;
  if (tenths < 0) {
    *end++ = '-';
    tenths = -tenths;
  }
  end = std::to_chars(end, text + sizeof text - 2, tenths / 10).ptr;
  if (tenths % 10 != 0) {
    *end++ = '.';
    *end++ = static_cast<char>('0' + tenths % 10);
  }
  out.append(text, end);
}

std::string coordinate(double value) {
  std::string text;
  appendCoordinate(text, value);
  return text;
}

void appendPoints(std::string& out, const std::vector<plot::Point>& points) {
  out += " points=\"";
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0) out += ' ';
    appendCoordinate(out, points[i].x);
    out += ',';
    appendCoordinate(out, points[i].y);
  }
  out += '"';
}

std::string tickText(const plot::Tick& tick) {
  if (tick.exponent >= PLAIN_LOWEST_EXPONENT && tick.exponent <= PLAIN_HIGHEST_EXPONENT)
    return numberText({false, std::to_string(tick.mantissa), tick.exponent}, Markup::Svg);
  std::string text = tick.mantissa == 1 ? "" : std::to_string(tick.mantissa) + std::string(TIMES);
  return text + powerOfTen(tick.exponent, Markup::Svg);
}

void appendLine(std::string& out, const char* cls, double x1, double y1, double x2, double y2) {
  out += "<line class=\"";
  out += cls;
  out += "\" x1=\"" + coordinate(x1) + "\" y1=\"" + coordinate(y1) + "\" x2=\"" + coordinate(x2) +
         "\" y2=\"" + coordinate(y2) + "\"/>";
}

void appendText(std::string& out, const char* cls, double x, double y, const std::string& text,
                const char* extra = "") {
  out += "<text class=\"";
  out += cls;
  out += "\" x=\"" + coordinate(x) + "\" y=\"" + coordinate(y) + "\"";
  out += extra;
  out += ">" + text + "</text>";
}

void appendXAxis(std::string& out, const plot::LogAxis& axis, const plot::Frame& frame) {
  out += "<g class=\"x-axis\">";
  for (const plot::Tick& tick : plot::ticksOf(axis)) {
    const double x = axis.position(tick.log10Value(), frame);
    appendLine(out, "tick", x, frame.bottom(), x, frame.bottom() + TICK_LENGTH);
    if (tick.labelled)
      appendText(out, "tick-label", x, frame.bottom() + TICK_LABEL_GAP, tickText(tick));
  }
  out += "</g>";
}

// The frame, the y axis with its grid and the axis titles: the same in every
// plot but for the x axis title, so made once.
std::string plotFrameMarkup(EstimationMode mode) {
  const plot::Frame& frame = PLOT_FRAME;
  std::string out = "<rect class=\"frame\" x=\"" + coordinate(frame.left) + "\" y=\"" +
                    coordinate(frame.top) + "\" width=\"" + coordinate(frame.width) +
                    "\" height=\"" + coordinate(frame.height) + "\"/><g class=\"y-axis\">";
  for (const auto& tick : Y_TICKS) {
    const double y = plot::heightOf(tick.fraction, frame);
    if (tick.fraction > 0 && tick.fraction < 1)
      appendLine(out, "grid", frame.left, y, frame.right(), y);
    appendLine(out, "tick", frame.left - TICK_LENGTH, y, frame.left, y);
    appendText(out, "tick-label y", frame.left - TICK_LENGTH - TICK_LABEL_SPACE,
               y + TEXT_BASELINE_DROP, tick.label);
  }
  out += "</g>";
  appendText(out, "axis-title", frame.left + frame.width / 2, PLOT_HEIGHT - X_TITLE_RAISE,
             std::string(sizeName(mode)) + " (log scale)");
  const std::string middle = coordinate(frame.top + frame.height / 2);
  appendText(out, "axis-title", Y_TITLE_X, frame.top + frame.height / 2,
             "Fraction of samples positive",
             (" transform=\"rotate(-90 " + coordinate(Y_TITLE_X) + " " + middle + ")\"").c_str());
  return out;
}

// The key stands top left in the frame, where a rising curve leaves room.
constexpr std::string_view KEY_BAND =
    "<g class=\"key\"><rect class=\"key-box\" x=\"74\" y=\"24\" width=\"214\" "
    "height=\"58\"/><rect class=\"band\" x=\"82\" y=\"31\" width=\"22\" height=\"10\"/>"
    "<text class=\"key-text\" x=\"112\" y=\"40\">";
constexpr std::string_view KEY_FIT_AND_POINTS =
    " confidence band</text><line class=\"fit\" x1=\"82\" y1=\"53\" x2=\"104\" y2=\"53\"/>"
    "<text class=\"key-text\" x=\"112\" y=\"57\">fitted 1 &#8722; e<tspan "
    "class=\"exponent\" dy=\"-0.45em\">&#8722;&#955;&#770;x</tspan></text><circle "
    "class=\"key-point\" cx=\"93\" cy=\"70\" r=\"4\"/><text class=\"key-text\" x=\"112\" "
    "y=\"74\">observed (area &#8733; tested, most ";
static_assert(PLOT_FRAME_LEFT == 64 && PLOT_FRAME_TOP == 14, "the key's place follows the frame");

void appendPlot(std::string& out, const DataSet& dataSet, const Analysis& analysis,
                const HtmlRunHeader& header) {
  static const std::string SEED_FRAME = plotFrameMarkup(EstimationMode::SeedProportion);
  static const std::string DENSITY_FRAME = plotFrameMarkup(EstimationMode::Density);
  const plot::Frame& frame = PLOT_FRAME;
  const plot::LogAxis axis = plot::logAxisOf(dataSet.sampleSize, dataSet.sizeCount);
  out += "<svg class=\"plot\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
         coordinate(PLOT_WIDTH) + " " + coordinate(PLOT_HEIGHT) +
         "\" role=\"img\" aria-label=\"Observed and fitted fraction of samples positive\">";
  out += header.mode == EstimationMode::Density ? DENSITY_FRAME : SEED_FRAME;
  appendXAxis(out, axis, frame);

  out += "<polygon class=\"band\"";
  const Shown lambda = shownOf(analysis, Scale::Density, Precision::Accurate);
  appendPoints(out, plot::bandOutline(lambda.lower, lambda.upper, axis, frame));
  out += "/><polyline class=\"fit\"";
  appendPoints(out, plot::curvePoints(lambda.estimate, axis, frame));
  out += "/><g class=\"observed\">";
  const int mostTested = *std::max_element(dataSet.tested, dataSet.tested + dataSet.sizeCount);
  for (int i = 0; i < dataSet.sizeCount; ++i) {
    const double x = axis.position(std::log10(dataSet.sampleSize[i]), frame);
    const double fraction =
        static_cast<double>(dataSet.positive[i]) / static_cast<double>(dataSet.tested[i]);
    out += "<circle cx=\"" + coordinate(x) + "\" cy=\"" +
           coordinate(plot::heightOf(fraction, frame)) + "\" r=\"" +
           coordinate(plot::markerRadius(dataSet.tested[i], mostTested)) + "\"><title>" +
           std::to_string(dataSet.positive[i]) + " of " + std::to_string(dataSet.tested[i]) +
           " positive at " + dataNumberText(dataSet.sampleSize[i], Markup::Plain) + ", fitted " +
           figureText(analysis.fitted[i], Markup::Plain) + "</title></circle>";
  }
  out += "</g>";
  out += KEY_BAND;
  out += percentText(header.level.percent);
  out += KEY_FIT_AND_POINTS;
  out += std::to_string(mostTested) + ")</text></g></svg>";
}

// ---------------------------------------------------------------- the section

void appendRowsTable(std::string& out, const DataSet& dataSet, const Analysis& analysis,
                     EstimationMode mode) {
  out += "<table class=\"rows\"><thead><tr><th>";
  out += sizeName(mode);
  out +=
      "</th><th>Tested</th><th>Positive</th><th>Observed fraction positive</th>"
      "<th>Fitted positive</th></tr></thead><tbody>";
  for (int i = 0; i < dataSet.sizeCount; ++i) {
    out += "<tr><td>";
    out += mode == EstimationMode::Density ? dataNumberText(dataSet.sampleSize[i])
                                           : std::to_string(seedCount(dataSet.sampleSize[i]));
    out += "</td><td>" + std::to_string(dataSet.tested[i]) + "</td><td>" +
           std::to_string(dataSet.positive[i]) + "</td><td>" +
           figureText(static_cast<double>(dataSet.positive[i]) /
                      static_cast<double>(dataSet.tested[i])) +
           "</td><td>" + figureText(analysis.fitted[i]) + "</td></tr>";
  }
  out += "</tbody></table>";
}

void appendFigure(std::string& out, std::string_view name, const std::string& value) {
  out += "<dt>";
  out += name;
  out += "</dt><dd>" + value + "</dd>";
}

void appendFigures(std::string& out, const Analysis& analysis, const AccurateFigures& accurate,
                   const HtmlRunHeader& header) {
  const EstimationMode mode = header.mode;
  const Shown shown = shownOf(analysis, scaleOf(mode), Precision::Accurate);
  out += "<dl class=\"figures\">";
  appendFigure(out, estimateName(mode), "<strong>" + estimateText(shown) + "</strong>");
  appendFigure(out, percentText(header.level.percent) + " confidence limits",
               lowerText(shown) + " to " + upperText(shown));
  if (accurate.chiSquared && accurate.P) {
    appendFigure(out, "Goodness of fit",
                 "&#967;<sup>2</sup> = " + figureText(*accurate.chiSquared) + " on " +
                     std::to_string(analysis.degreesOfFreedom) +
                     " df, P = " + figureText(*accurate.P));
  } else {
    appendFigure(out, "Goodness of fit", "no test: one sample size");
  }
  appendFigure(out,
               mode == EstimationMode::Density ? "Bias-adjusted density"
                                               : "Bias-adjusted (Firth) proportion",
               shown.adjusted ? figureText(*shown.adjusted) : "none: every sample positive");
  appendFigure(out, "Rarity index", figureText(accurate.rarityIndex));
  out += "</dl>";
}

void appendImprobable(std::string& out, const AccurateFigures& accurate) {
  out +=
      "<p class=\"improbable\" role=\"alert\"><strong>&#9888; Improbable outcome</strong>: "
      "the rarity index " +
      figureText(accurate.rarityIndex) +
      " is below 10<sup>&#8722;4</sup>. Counts like these are too unlikely under the model "
      "to trust the estimate: check the counts and the sizes.</p>";
}

std::string labelHtml(std::string_view label) {
  const std::string_view text = withoutTrailingBlanks(label);
  return text.empty() ? "<em>(no label)</em>" : htmlEscaped(text);
}

// For an SVG title, which holds text only.
std::string labelPlain(std::string_view label) {
  const std::string_view text = withoutTrailingBlanks(label);
  return text.empty() ? "(no label)" : htmlEscaped(text);
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view()
                                         : withoutTrailingBlanks(text.substr(first));
}

// The time and date of the header's time line, which the page labels itself.
std::string_view timeOf(std::string_view timeLine) {
  constexpr std::string_view TIME_LABEL = "Time: ";
  std::string_view text = trimmed(timeLine);
  if (text.starts_with(TIME_LABEL)) text.remove_prefix(TIME_LABEL.size());
  return text;
}

// ---------------------------------------------------------------- summary rows

// What the summary table and the forest plot keep of a data set, packed.
struct SummaryRecord {
  char label[LABEL_READ_LENGTH];
  EstimateCase estimateCase;
  bool hasLower, hasUpper, hasP, improbable;
  double estimate, lower, upper, P, rarityIndex;
};

SummaryRecord recordOf(const DataSet& dataSet, const Analysis& analysis,
                       const AccurateFigures& accurate, EstimationMode mode) {
  SummaryRecord record{};
  // Padding too: the bytes go to a file. All-zero bits are 0.0 in IEEE doubles.
  // cppcheck-suppress memsetClassFloat
  std::memset(&record, 0, sizeof record);
  std::memcpy(record.label, dataSet.label.data(),
              std::min<std::size_t>(dataSet.label.size(), LABEL_READ_LENGTH));
  const Shown shown = shownOf(analysis, scaleOf(mode), Precision::Accurate);
  record.estimateCase = analysis.estimateCase;
  record.estimate = shown.estimate;
  record.hasLower = shown.lower.has_value();
  record.lower = shown.lower.value_or(0);
  record.hasUpper = shown.upper.has_value();
  record.upper = shown.upper.value_or(0);
  record.hasP = accurate.P.has_value();
  record.P = accurate.P.value_or(0);
  record.rarityIndex = accurate.rarityIndex;
  record.improbable = isImprobable(accurate);
  return record;
}

SummaryRecord recordAt(const char* bytes) {
  SummaryRecord record{};
  std::memcpy(&record, bytes, sizeof record);
  return record;
}

Shown shownOf(const SummaryRecord& record, EstimationMode mode) {
  Shown shown{record.estimateCase, record.estimate, std::nullopt,
              std::nullopt,        std::nullopt,    scaleOf(mode)};
  if (record.hasLower) shown.lower = record.lower;
  if (record.hasUpper) shown.upper = record.upper;
  return shown;
}

const std::vector<std::string> READ_BACK_FAULT = {
    " *** FAULT - cannot read back the summary rows of the HTML page ***"};

// ---------------------------------------------------------------- the page

constexpr std::string_view STYLE = R"(
:root{--ink:#1b1f24;--muted:#5b6470;--rule:#c9ced6;--band:#9ec5ea;--fit:#0b4f94;--point:#c2410c;--alarm:#b91c1c}
*{box-sizing:border-box}
body{font:15px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"Noto Sans","DejaVu Sans",sans-serif;color:var(--ink);background:#fff;margin:0 auto;max-width:1120px;padding:24px}
h1{font-size:1.4em;margin:0 0 .3em}h2{font-size:1.15em;margin:0 0 .6em;overflow-wrap:anywhere}
.run{border-bottom:3px double var(--rule);margin-bottom:1.5em;padding-bottom:.5em}
.run dl{display:grid;grid-template-columns:max-content 1fr;gap:.1em 1em;margin:0}
.run dt{color:var(--muted)}.run dd{margin:0;overflow-wrap:anywhere}
.data-set{border-top:1px solid var(--rule);padding:1em 0 1.5em}
.data-set.is-improbable{border-left:6px solid var(--alarm);padding-left:14px}
.number{color:var(--muted);font-weight:normal;margin-right:.5em}
.body{display:grid;grid-template-columns:minmax(min-content,1fr) minmax(0,1.35fr);grid-template-rows:auto 1fr;grid-template-areas:"rows plot" "figures plot";gap:.5em 1.5em;align-items:start;align-content:start}
table.rows{grid-area:rows}svg.plot{grid-area:plot}.figures{grid-area:figures}
@media (max-width:820px){.body{grid-template-columns:minmax(0,1fr);grid-template-rows:auto;grid-template-areas:"rows" "plot" "figures"}}
table{border-collapse:collapse;font-variant-numeric:tabular-nums}
th,td{padding:.15em .6em;border-bottom:1px solid var(--rule);text-align:right;vertical-align:top}
th{font-weight:600;border-bottom:2px solid var(--ink)}
td.label,th.label{text-align:left;overflow-wrap:anywhere}
.figures{display:grid;grid-template-columns:minmax(0,auto) max-content;gap:.15em 1em;margin:1em 0}
.figures dt{color:var(--muted)}.figures dd{margin:0}
.improbable{border:3px solid var(--alarm);background:#fde8e8;color:#7f1d1d;padding:.6em .8em;margin:.8em 0;font-size:1.05em}
svg{font-family:inherit}
svg.plot{width:100%;height:auto;display:block}
.frame{fill:none;stroke:var(--ink);stroke-width:1}
.grid{stroke:var(--rule);stroke-width:.7;stroke-dasharray:3 3}
.tick{stroke:var(--ink);stroke-width:1}
.tick-label{font-size:12px;text-anchor:middle;fill:var(--ink)}
.tick-label.y{text-anchor:end}
.exponent{font-size:70%}
.axis-title{font-size:13px;text-anchor:middle;fill:var(--muted)}
.band{fill:var(--band);fill-opacity:.55;stroke:var(--fit);stroke-width:.6;stroke-dasharray:4 2}
.fit{fill:none;stroke:var(--fit);stroke-width:2.2}
.observed circle,.key-point{fill:var(--point);fill-opacity:.8;stroke:#fff;stroke-width:.8}
.key-box{fill:#fff;fill-opacity:.88;stroke:var(--rule)}
.key-text{font-size:11.5px;fill:var(--ink)}
.summary tr.is-improbable td{background:#fde8e8;color:#7f1d1d;font-weight:600}
.forest{margin-top:1em}
svg.forest-panel{width:100%;max-width:900px;height:auto;display:block;margin:.5em 0 1.5em}
.bar{stroke:var(--fit);stroke-width:2}
.bar-estimate{fill:var(--fit)}
.bar-open{fill:var(--fit)}
.forest-label{font-size:12px;fill:var(--ink)}
.forest-label.is-improbable{fill:var(--alarm);font-weight:700}
.note{color:var(--muted)}
.fault{border:3px solid var(--alarm);padding:.6em 1em;margin:1.5em 0;background:#fde8e8}
.fault pre{white-space:pre-wrap;overflow-wrap:anywhere;margin:.5em 0 0}
.complete{color:var(--muted);border-top:3px double var(--rule);padding-top:.5em}
@page{margin:12mm}
@media print{
 body{font-size:9.5pt;max-width:none;padding:0}
 .data-set{padding:0;border-top:none}
 .data-set+.data-set,.summary,.forest,.forest-page+.forest-page{break-before:page}
 .data-set,table.rows,svg,.figures,.improbable{break-inside:avoid}
 .data-set.is-long table.rows{font-size:7pt}
 .data-set.is-long th,.data-set.is-long td{padding:0 .5em}
 .body{grid-template-columns:minmax(min-content,1fr) minmax(0,1.2fr);grid-template-rows:min-content 1fr;grid-template-areas:"rows plot" "rows figures";gap:.5em 1em}
 .summary tr{break-inside:avoid}
 .improbable,.summary tr.is-improbable td,.fault{-webkit-print-color-adjust:exact;print-color-adjust:exact}
}
)";

// A data set of more rows than this gets the smaller print table, so that
// its 50 rows and the plot stay on one page.
constexpr int LONG_TABLE_ROWS = 20;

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

// 8,192 summary rows of 128 bytes stay in memory, the rest in a temporary file.
constexpr int RECORDS_PER_BLOCK = 1024;
constexpr int MEMORY_BLOCKS = 8;
constexpr std::size_t SECTION_BYTES = 8192;  // room for most sections at once
constexpr std::size_t SECTION_FLUSH_BYTES = 1 << 16;

}  // namespace

std::string htmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '&':
        out += "&amp;";
        ++i;
        continue;
      case '<':
        out += "&lt;";
        ++i;
        continue;
      case '>':
        out += "&gt;";
        ++i;
        continue;
      case '"':
        out += "&quot;";
        ++i;
        continue;
      case '\'':
        out += "&#39;";
        ++i;
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7F) {
      out += c == '\t' ? std::string_view(" ") : REPLACEMENT;
      ++i;
      continue;
    }
    const std::size_t length = utf8Length(text, i);
    if (length > 0) {
      out += text.substr(i, length);
      i += length;
      continue;
    }
    if (c >= FIRST_LATIN1_LETTER)
      appendLatin1(out, c);
    else
      out += REPLACEMENT;
    ++i;
  }
  return out;
}

std::string figureText(double value, Markup markup) {
  if (value == 0 || !std::isfinite(value)) return nonFiniteOrZero(value);
  return numberText(scientificOf(value, FIGURE_DIGITS), markup);
}

std::string dataNumberText(double value, Markup markup) {
  if (value == 0 || !std::isfinite(value)) return nonFiniteOrZero(value);
  return numberText(scientificOf(value, 0), markup);
}

std::string dataSetSection(int number, const DataSet& dataSet, const Analysis& analysis,
                           const HtmlRunHeader& header) {
  std::string out;
  appendDataSetSection(out, number, dataSet, analysis, header);
  return out;
}

void appendDataSetSection(std::string& out, int number, const DataSet& dataSet,
                          const Analysis& analysis, const HtmlRunHeader& header) {
  const AccurateFigures& accurate = accurateOf(analysis);
  out.reserve(out.size() + SECTION_BYTES);
  out += "<section class=\"data-set";
  if (isImprobable(accurate)) out += " is-improbable";
  if (dataSet.sizeCount > LONG_TABLE_ROWS) out += " is-long";
  out += "\" id=\"set-" + std::to_string(number) + "\"><h2><span class=\"number\">Data set " +
         std::to_string(number) + "</span>" + labelHtml(wholeLabelOf(dataSet)) + "</h2>";
  // First under the heading, where it cannot be missed.
  if (isImprobable(accurate)) appendImprobable(out, accurate);
  out += "<div class=\"body\">";
  appendRowsTable(out, dataSet, analysis, header.mode);
  appendPlot(out, dataSet, analysis, header);
  appendFigures(out, analysis, accurate, header);
  out += "</div></section>\n";
}

HtmlPage::HtmlPage(const std::string& path, const std::vector<DistinctFile>& mustDiffer,
                   HtmlRunHeader header)
    : file_(path, "HTML file", mustDiffer),
      shownName_(path),
      header_(std::move(header)),
      rows_(sizeof(SummaryRecord), RECORDS_PER_BLOCK, MEMORY_BLOCKS) {
  writeHead();
}

HtmlPage::HtmlPage(CheckedFile::StandardOutput /*standardOutput*/,
                   const std::vector<DistinctFile>& mustDiffer, HtmlRunHeader header,
                   std::string shownName)
    : file_(CheckedFile::STANDARD_OUTPUT, "HTML file", mustDiffer),
      shownName_(std::move(shownName)),
      header_(std::move(header)),
      rows_(sizeof(SummaryRecord), RECORDS_PER_BLOCK, MEMORY_BLOCKS) {
  writeHead();
}

void HtmlPage::writeHead() {
  const std::string dataFile = htmlEscaped(trimmed(header_.dataFileName));
  std::string head =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Kvalo: " +
      dataFile + "</title>\n<style>" + std::string(STYLE) +
      "</style>\n</head>\n<body>\n<header class=\"run\"><h1>" + htmlEscaped(header_.title) +
      "</h1><dl><dt>Data file</dt><dd>" + dataFile + "</dd><dt>Time</dt><dd>" +
      htmlEscaped(timeOf(header_.timeLine)) + "</dd><dt>Confidence level</dt><dd>" +
      percentText(header_.level.percent) + "</dd><dt>Mode</dt><dd>" +
      (header_.mode == EstimationMode::Density
           ? "density: the sizes are amounts of material, the estimate is the density &#955;"
           : "seed proportion: the sizes are seeds per sample, the estimate is the proportion "
             "of infected seeds 1 &#8722; e<sup>&#8722;&#955;</sup>") +
      "</dd></dl></header>\n";
  file_.write(head);
  file_.flush();
}

HtmlPage::~HtmlPage() { endQuietly({" The run stopped before its end."}); }

void HtmlPage::keepRange(double value) {
  if (!(value > 0) || !std::isfinite(value)) return;
  const double log10Value = std::log10(value);
  smallest_ = smallest_ ? std::min(*smallest_, log10Value) : log10Value;
  largest_ = largest_ ? std::max(*largest_, log10Value) : log10Value;
}

void HtmlPage::add(const DataSet& dataSet, const Analysis& analysis) {
  text_.clear();
  appendDataSetSection(text_, dataSets_ + 1, dataSet, analysis, header_);
  const AccurateFigures& accurate = *analysis.accurate;
  const SummaryRecord record = recordOf(dataSet, analysis, accurate, header_.mode);
  std::memcpy(rows_.next(), &record, sizeof record);
  rows_.commit();
  ++dataSets_;
  if (record.improbable) ++improbable_;
  if (dataSets_ <= FOREST_MOST_ROWS) {
    keepRange(record.estimate);
    if (record.hasLower) keepRange(record.lower);
    if (record.hasUpper) keepRange(record.upper);
  }
  file_.write(text_);
  // Each section reaches the file as its data set finishes, so that a run
  // stopped later leaves a page that shows it.
  file_.flush();
  if (text_.capacity() > SECTION_FLUSH_BYTES) std::string().swap(text_);
}

void HtmlPage::writeSummaryTable() {
  const bool density = header_.mode == EstimationMode::Density;
  std::string out = "<section class=\"summary\"><h2>Summary of results</h2>";
  if (improbable_ > 0)
    out += "<p class=\"improbable\"><strong>&#9888; " + std::to_string(improbable_) +
           (improbable_ == 1 ? " data set has" : " data sets have") +
           " an improbable outcome</strong> (rarity index below 10<sup>&#8722;4</sup>), marked "
           "below.</p>";
  out +=
      "<table class=\"summary-table\"><thead><tr><th>No.</th><th class=\"label\">Data set</th><th>";
  out += density ? "Density" : "Proportion infected";
  out +=
      "</th><th>Lower limit</th><th>Upper limit</th><th>P (fit)</th><th>Rarity index</th></tr>"
      "</thead><tbody>\n";
  file_.write(out);
  int number = 0;
  rows_.forEach(
      [&](const char* bytes) {
        const SummaryRecord record = recordAt(bytes);
        const Shown shown = shownOf(record, header_.mode);
        const std::string count = std::to_string(++number);
        std::string row = record.improbable ? "<tr class=\"is-improbable\">" : "<tr>";
        row += "<td><a href=\"#set-" + count + "\">" + count + "</a></td><td class=\"label\">" +
               labelHtml(std::string_view(record.label, LABEL_READ_LENGTH)) + "</td><td>" +
               estimateText(shown) + "</td><td>" + lowerText(shown) + "</td><td>" +
               upperText(shown) + "</td><td>" + (record.hasP ? figureText(record.P) : "&#8211;") +
               "</td><td>" + figureText(record.rarityIndex) +
               (record.improbable ? " &#9888; improbable" : "") + "</td></tr>\n";
        file_.write(row);
      },
      READ_BACK_FAULT);
  file_.write("</tbody></table></section>\n");
}

void HtmlPage::writeForestPlot() {
  const int shown = std::min(dataSets_, FOREST_MOST_ROWS);
  if (shown == 0) return;
  const bool density = header_.mode == EstimationMode::Density;
  const plot::LogAxis axis =
      smallest_ ? plot::logAxisOf(*smallest_, *largest_) : plot::logAxisOf(0.0, 0.0);
  file_.write(
      "<section class=\"forest\"><h2>Forest plot</h2><p class=\"note\">Each data set's "
      "estimate (dot) and confidence interval (bar); an arrow marks an interval that reaches 0 "
      "or infinity.");
  if (dataSets_ > FOREST_MOST_ROWS)
    file_.write(" It shows the first " + std::to_string(FOREST_MOST_ROWS) + " of " +
                std::to_string(dataSets_) + " data sets; the summary table above lists them all.");
  file_.write("</p>\n");
  std::string out;
  int number = 0;
  plot::Frame frame;
  const auto closePanel = [&] {
    appendLine(out, "tick", frame.left, frame.bottom(), frame.right(), frame.bottom());
    appendXAxis(out, axis, frame);
    appendText(out, "axis-title", frame.left + frame.width / 2, frame.bottom() + FOREST_TITLE_DROP,
               std::string(density ? "Density &#955;" : "Proportion of infected seeds") +
                   " with its " + percentText(header_.level.percent) +
                   " confidence limits (log scale)");
    out += "</svg></div>\n";
    file_.write(out);
    out.clear();
  };
  rows_.forEach(
      [&](const char* bytes) {
        if (number >= shown) return;
        const int row = number % FOREST_ROWS_PER_PANEL;
        if (row == 0) {
          if (number > 0) closePanel();
          const int rows = std::min(FOREST_ROWS_PER_PANEL, shown - number);
          frame = {FOREST_LABEL_WIDTH, FOREST_TOP,
                   FOREST_WIDTH - FOREST_LABEL_WIDTH - FOREST_RIGHT_MARGIN,
                   FOREST_ROW_HEIGHT * rows};
          out +=
              "<div class=\"forest-page\"><svg class=\"forest-panel\" "
              "xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
              coordinate(FOREST_WIDTH) + " " + coordinate(frame.bottom() + FOREST_AXIS_SPACE) +
              "\" role=\"img\" aria-label=\"Forest plot\">";
        }
        ++number;
        const SummaryRecord record = recordAt(bytes);
        const Shown values = shownOf(record, header_.mode);
        const double y = FOREST_TOP + FOREST_ROW_HEIGHT * (row + 0.5);
        const plot::ForestBar bar =
            plot::forestBar(values.estimate, values.lower, values.upper, axis, frame);
        const std::string_view label =
            withoutTrailingBlanks(std::string_view(record.label, LABEL_READ_LENGTH));
        const std::string_view cut = cutAt(label, FOREST_LABEL_BYTES);
        std::string text =
            std::to_string(number) + ". " + (label.empty() ? "(no label)" : htmlEscaped(cut));
        if (cut.size() < label.size()) text += "&#8230;";
        text += "<title>" + labelPlain(label) + "</title>";
        appendText(out, record.improbable ? "forest-label is-improbable" : "forest-label",
                   FOREST_LABEL_X, y + FOREST_TEXT_DROP, text);
        appendLine(out, "bar", bar.from, y, bar.to, y);
        // An arrowhead pointing off the axis, its tip just past the bar's end.
        const auto arrow = [&](double tip, double direction) {
          out += "<path class=\"bar-open\" d=\"M" + coordinate(tip) + " " + coordinate(y) + "l" +
                 coordinate(-direction * ARROW_LENGTH) + " " + coordinate(-ARROW_HALF_WIDTH) + "v" +
                 coordinate(2 * ARROW_HALF_WIDTH) + "z\"/>";
        };
        if (bar.openLeft) arrow(bar.from - ARROW_OVERHANG, -1);
        if (bar.openRight) arrow(bar.to + ARROW_OVERHANG, 1);
        if (bar.estimate)
          out += "<circle class=\"bar-estimate\" cx=\"" + coordinate(*bar.estimate) + "\" cy=\"" +
                 coordinate(y) + "\" r=\"" + coordinate(ESTIMATE_RADIUS) + "\"/>";
      },
      READ_BACK_FAULT);
  closePanel();
  file_.write("</section>\n");
}

void HtmlPage::writeEnd() { file_.write("</body>\n</html>\n"); }

void HtmlPage::finish() {
  writeSummaryTable();
  writeForestPlot();
  file_.write("<p class=\"complete\">The run completed: " + std::to_string(dataSets_) +
              (dataSets_ == 1 ? " data set." : " data sets.") + "</p>\n");
  writeEnd();
  file_.close();
}

std::vector<std::string> HtmlPage::endWithFault(
    const std::vector<std::string>& faultLines) noexcept {
  if (endQuietly(faultLines)) return {};
  return {" *** FAULT - cannot write the HTML file " + shownName_ + " ***"};
}

bool HtmlPage::endQuietly(const std::vector<std::string>& faultLines) noexcept {
  if (!file_.isOpen()) return true;
  std::string out =
      "<section class=\"fault\" role=\"alert\"><h2>The run ended in a fault</h2><p>The " +
      std::to_string(dataSets_) + (dataSets_ == 1 ? " data set" : " data sets") +
      " above were analysed before it; the summary was not written.</p><pre>";
  // Each line without its control column.
  for (const std::string& line : faultLines)
    out += htmlEscaped(std::string_view(line).substr(line.empty() ? 0 : 1)) + "\n";
  out += "</pre></section>\n</body>\n</html>\n";
  // A failed write has closed the file; a fault is already on its way.
  return file_.writeQuietly(out) && file_.closeQuietly();
}

}  // namespace kvalo
