#include "report/report.h"

#include <limits>
#include <string>
#include <string_view>

#include "estimation/goodness_of_fit.h"
#include "io/channel.h"
#include "report/trimmed_line.h"
#include "text/field_editing.h"
#include "text/text.h"

namespace kvalo {

namespace {

constexpr Float32 SEED_ROUNDING = 0.1f;  // a size typed as 4.9999 still counts 5 seeds
constexpr int LABEL_SHOWN = 79;
// Every proportion in a limits line stands after the level (F4.1) and the words
// " % confidence limits ": its full stops are counted from there, so that a
// level printed as "****" (99.95 or more) takes no number's place.
constexpr int LEVEL_WIDTH = 4;
constexpr std::string_view LIMITS_WORDS = " % confidence limits ";
constexpr int FIRST_LIMIT_COLUMN = LEVEL_WIDTH + static_cast<int>(LIMITS_WORDS.size()) + 1;

const std::string RULE(49, '-');

const Layout TITLE = {X(1), A(), SLASH(), X(1), A()};

const Layout HEADING = {SLASH(), X(1), A(LABEL_SHOWN), SLASH(), SLASH(), X(1), RULE};
const Layout DENSITY_HEAD = {X(1), "   Concentrn    No. samples       No.      Fitted"};
const Layout SEED_HEAD = {X(1), "   No. seeds    No. samples       No.      Fitted"};
const Layout HEAD_SECOND = {X(1), "   in sample      tested       positive     value", SLASH(),
                            X(1), RULE};
const Layout DENSITY_ROW = {X(1), F(12, 6), I(12), I(12), F(12, 1)};
const Layout SEED_ROW = {X(1), I(12), I(12), I(12), F(12, 1)};
const Layout TABLE_END = {X(1), RULE, SLASH()};

const Layout DENSITY_ESTIMATE = {X(1), "Estimated density = ", G(14, 2)};
const Layout DENSITY_LIMITS = {X(1), F(4, 1), " % confidence limits ", G(14, 2), " to ", G(14, 2)};
const Layout DENSITY_ZERO = {X(1), "Estimated density = 0",     SLASH(),
                             X(1), "Upper confidence limit = ", G(14, 2)};
const Layout DENSITY_INFINITE = {X(1), "Estimated density = infinity", SLASH(),
                                 X(1), "Lower confidence limit = ",    G(14, 2)};

const Layout SEED_ESTIMATE = {"Estimated proportion of infected seeds = ", F(12, 10)};
const Layout SEED_LIMITS = {F(4, 1), " % confidence limits ", F(12, 10), " to ", F(12, 10)};
const Layout SEED_ZERO = {X(1), "Estimated proportion of infected seeds = 0"};
const Layout SEED_ZERO_LIMITS = {F(4, 1), " % confidence limits 0 to ", F(12, 10)};
const Layout SEED_INFINITE = {X(1), "Estimated proportion of infected seeds = 1"};
const Layout SEED_INFINITE_LIMITS = {F(4, 1), " % confidence limits ", F(12, 10), " to 1"};

const Layout FIT_LOW_P = {
    X(1), "Goodness-of-fit chi-squared statistic =", F(8, 2), " (", I(2), " df; P < 0.001)"};
const Layout FIT = {
    "Goodness-of-fit chi-squared statistic =", F(8, 2), " (", I(2), " df; P =", F(6, 3), ")"};
const Layout NO_FIT = {X(1), "No goodness-of-fit test available"};

// The extended lines: the bias-adjusted estimate, the rarity index and, for
// an improbable outcome, the warning.
const Layout ADJUSTED_DENSITY = {X(1), "Bias-adjusted density = ", G(14, 2)};
const Layout ADJUSTED_DENSITY_ZERO = {X(1), "Bias-adjusted density = 0"};
constexpr std::string_view ADJUSTED_PROPORTION = "Bias-adjusted proportion of infected seeds";
constexpr std::string_view RARITY_INDEX = "Rarity index";
const Layout IMPROBABLE = {
    X(1), "Improbable outcome (rarity index < 0.0001): check the counts and sizes"};
// The reported result: its figure and what it is per, then the limits that
// exist; a censored result stands alone, as the published tables give it.
const Layout REPORTED = {X(1), "Reported: ", A(), A()};
const Layout REPORTED_LIMITS = {X(1),         "Reported: ", A(),    A(), " (", F(4, 1),
                                " % limits ", A(),          " to ", A(), ")"};
const Layout REPORTED_LOWER = {X(1),    "Reported: ",      A(), A(), " (",
                               F(4, 1), " % lower limit ", A(), ")"};
const Layout REPORTED_UPPER = {X(1),    "Reported: ",      A(), A(), " (",
                               F(4, 1), " % upper limit ", A(), ")"};
const Layout REPORTED_NONE = {X(1), "Reported: none"};

// F12.10 shows a fraction from 0.0000000001 to 0.9999999999; beyond, the
// line takes the plain 0 or 1 (or says how small) that trimming cannot give.
constexpr double SMALLEST_SHOWN = 5e-11;

// The limits of a line stand from FIRST_LIMIT_COLUMN on, limitCount of them.
Trimming limitsTrimming(int limitCount) {
  return {limitCount, true, FIRST_LIMIT_COLUMN, REPORTED_DIGITS};
}

void writeDensityEstimate(Channel& out, const Shown& shown, double level) {
  switch (shown.estimateCase) {
    case EstimateCase::Normal:
      out.write(DENSITY_ESTIMATE, {shown.estimate});
      out.write(DENSITY_LIMITS, {level, *shown.lower, *shown.upper});
      return;
    case EstimateCase::ZeroEstimate:
      out.write(DENSITY_ZERO, {*shown.upper});
      return;
    case EstimateCase::InfiniteEstimate:
      out.write(DENSITY_INFINITE, {*shown.lower});
      return;
  }
}

void writeSeedEstimate(Channel& out, LineSink& faultSink, const Shown& shown, double level) {
  switch (shown.estimateCase) {
    case EstimateCase::Normal:
      writeTrimmed(out, SEED_ESTIMATE, {shown.estimate}, {1, true, 1, REPORTED_DIGITS}, faultSink);
      writeTrimmed(out, SEED_LIMITS, {level, *shown.lower, *shown.upper}, limitsTrimming(2),
                   faultSink);
      return;
    case EstimateCase::ZeroEstimate:
      out.write(SEED_ZERO);
      writeTrimmed(out, SEED_ZERO_LIMITS, {level, *shown.upper}, limitsTrimming(1), faultSink);
      return;
    case EstimateCase::InfiniteEstimate:
      out.write(SEED_INFINITE);
      writeTrimmed(out, SEED_INFINITE_LIMITS, {level, *shown.lower}, limitsTrimming(1), faultSink);
      return;
  }
}

// "name = " and a fraction trimmed to two significant digits as the seed
// estimate line is; 0 and 1 as plain digits, and a value too small for F12.10
// said to be below it.
void writeFraction(Channel& out, LineSink& faultSink, std::string_view name, double value) {
  const std::string text = std::string(name) + " = ";
  if (value >= 1 - SMALLEST_SHOWN) {
    out.write({X(1), text + "1"});
  } else if (value == 0) {
    out.write({X(1), text + "0"});
  } else if (value < SMALLEST_SHOWN) {
    out.write({X(1), std::string(name) + " < 0.0000000001"});
  } else {
    writeTrimmed(out, {text, F(12, 10)}, {value}, {1, true, 1, REPORTED_DIGITS}, faultSink);
  }
}

void writeExtendedLines(Channel& out, LineSink& faultSink, EstimationMode mode,
                        const Analysis& analysis) {
  const Shown shown = shownOf(analysis, scaleOf(mode), Precision::Accurate);
  if (mode == EstimationMode::Density) {
    if (shown.adjusted == 0.0) {
      out.write(ADJUSTED_DENSITY_ZERO);
    } else if (shown.adjusted) {
      out.write(ADJUSTED_DENSITY, {*shown.adjusted});
    }
  } else if (shown.adjusted) {
    writeFraction(out, faultSink, ADJUSTED_PROPORTION, *shown.adjusted);
  }
  writeFraction(out, faultSink, RARITY_INDEX, analysis.accurate->rarityIndex);
  if (isImprobable(*analysis.accurate)) out.write(IMPROBABLE);
}

}  // namespace

void writeTitle(Channel& out, std::string_view title) {
  out.write(TITLE, {title, std::string(title.size(), '=')});
}

void writeMethodLimits(Channel& out, LineSink& faultSink, EstimationMode mode,
                       const Analysis& analysis, IntervalMethod method, double confidencePercent) {
  const std::optional<ShownInterval> shown = shownInterval(analysis, method, scaleOf(mode));
  if (!shown) return;
  // " % score limits " and the like, the words before the limits.
  const std::string words = " % " + std::string(shownMethodName(method)) + " limits";
  if (shown->none) {
    out.write(
        {X(1), F(LEVEL_WIDTH, 1), words + ":" + " " + std::string(noLimitsText(*shown->none))},
        {confidencePercent});
    return;
  }
  const std::string before = words + " ";
  if (mode == EstimationMode::Density) {
    if (!shown->lower) {
      out.write({X(1), F(LEVEL_WIDTH, 1), before + "0 to ", G(14, 2)},
                {confidencePercent, *shown->upper});
    } else if (!shown->upper) {
      out.write({X(1), F(LEVEL_WIDTH, 1), before, G(14, 2), " to infinity"},
                {confidencePercent, *shown->lower});
    } else {
      out.write({X(1), F(LEVEL_WIDTH, 1), before, G(14, 2), " to ", G(14, 2)},
                {confidencePercent, *shown->lower, *shown->upper});
    }
    return;
  }
  // The proportions stand after the level and the words, as in the limits line.
  const int firstLimit = LEVEL_WIDTH + static_cast<int>(before.size()) + 1;
  const auto trimming = [firstLimit](int limits) {
    return Trimming{limits, true, firstLimit, REPORTED_DIGITS};
  };
  if (!shown->lower) {
    writeTrimmed(out, {F(LEVEL_WIDTH, 1), before + "0 to ", F(12, 10)},
                 {confidencePercent, *shown->upper}, trimming(1), faultSink);
  } else if (!shown->upper) {
    writeTrimmed(out, {F(LEVEL_WIDTH, 1), before, F(12, 10), " to 1"},
                 {confidencePercent, *shown->lower}, trimming(1), faultSink);
  } else {
    writeTrimmed(out, {F(LEVEL_WIDTH, 1), before, F(12, 10), " to ", F(12, 10)},
                 {confidencePercent, *shown->lower, *shown->upper}, trimming(2), faultSink);
  }
}

std::int64_t seedCount(double sampleSize) {
  const double seeds = sampleSize + static_cast<double>(SEED_ROUNDING);
  // 2^63 is the first value a 64-bit integer cannot hold; NaN saturates too.
  constexpr double BEYOND_INT64 = 9223372036854775808.0;
  if (!(seeds < BEYOND_INT64)) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(seeds);  // truncates toward zero
}

void writeTableHead(Channel& out, EstimationMode mode, std::string_view label) {
  out.write(HEADING, {label});
  out.write(mode == EstimationMode::Density ? DENSITY_HEAD : SEED_HEAD);
  out.write(HEAD_SECOND);
}

void writeTableRow(Channel& out, EstimationMode mode, double sampleSize, int tested, int positive,
                   double fitted) {
  if (mode == EstimationMode::Density) {
    out.write(DENSITY_ROW, {sampleSize, tested, positive, fitted});
    return;
  }
  out.write(SEED_ROW, {seedCount(sampleSize), tested, positive, fitted});
}

void writeTableEnd(Channel& out) { out.write(TABLE_END); }

void writeEstimateLines(Channel& out, LineSink& faultSink, EstimationMode mode, const Shown& shown,
                        double confidencePercent) {
  if (mode == EstimationMode::Density) {
    writeDensityEstimate(out, shown, confidencePercent);
    return;
  }
  writeSeedEstimate(out, faultSink, shown, confidencePercent);
}

void writeReportedLine(Channel& out, const Reported& reported, const ReportingUnits& units,
                       EstimationMode mode, double confidencePercent) {
  if (!reported.value) {
    out.write(REPORTED_NONE);
    return;
  }
  const std::string value = reportedText(reported, units, true);
  const std::string phrase = unitPhrase(units, mode);
  const std::string per = phrase.empty() ? phrase : " " + phrase;
  if (reported.censoring != Censoring::None || (!reported.lower && !reported.upper)) {
    out.write(REPORTED, {value, per});
    return;
  }
  const auto figure = [&units](double limit) { return reportedFigureText(limit, units); };
  if (reported.lower && reported.upper) {
    out.write(REPORTED_LIMITS,
              {value, per, confidencePercent, figure(*reported.lower), figure(*reported.upper)});
  } else if (reported.lower) {
    out.write(REPORTED_LOWER, {value, per, confidencePercent, figure(*reported.lower)});
  } else {
    out.write(REPORTED_UPPER, {value, per, confidencePercent, figure(*reported.upper)});
  }
}

void writeGoodnessOfFit(Channel& out, double chiSquared, int degreesOfFreedom, Float32 P) {
  if (isBelowReportedP(P)) {
    out.write(FIT_LOW_P, {chiSquared, degreesOfFreedom});
    return;
  }
  // The close-up alone: the statistic and P without the blanks before them.
  writeTrimmed(out, FIT, {chiSquared, degreesOfFreedom, P}, {0, true}, out);
}

void writeNoGoodnessOfFit(Channel& out) { out.write(NO_FIT); }

void writeReportBlock(Channel& out, LineSink& faultSink, EstimationMode mode,
                      const DataSet& dataSet, const Analysis& analysis, const Level& level,
                      bool extended, const std::optional<ReportingUnits>& reporting,
                      const std::vector<IntervalMethod>& methods) {
  writeTableHead(out, mode, dataSet.label);
  for (int i = 0; i < dataSet.sizeCount; ++i)
    writeTableRow(out, mode, dataSet.sampleSize[i], dataSet.tested[i], dataSet.positive[i],
                  analysis.fitted[i]);
  writeTableEnd(out);
  writeEstimateLines(out, faultSink, mode, shownOf(analysis, scaleOf(mode), Precision::Report),
                     level.percent);
  for (const IntervalMethod method : methods)
    writeMethodLimits(out, faultSink, mode, analysis, method, level.percent);
  if (reporting && analysis.accurate)
    writeReportedLine(out, reportedOf(analysis, mode, *reporting), *reporting, mode, level.percent);
  if (analysis.chiSquared && analysis.P) {
    writeGoodnessOfFit(out, *analysis.chiSquared, analysis.degreesOfFreedom, *analysis.P);
  } else {
    writeNoGoodnessOfFit(out);
  }
  if (extended && analysis.accurate) writeExtendedLines(out, faultSink, mode, analysis);
}

}  // namespace kvalo
