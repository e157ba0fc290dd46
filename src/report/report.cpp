#include "report/report.h"

#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Under an imperfect test an interval can reach 0 or the top of the scale,
// which stand in the limits' fields as the summary's marker rows show them.
const std::string DENSITY_ZERO_FIELD = "      0       ";
const std::string DENSITY_INFINITY_FIELD = "      infinity";
const Layout DENSITY_LIMITS_FROM_ZERO = {
    X(1), F(4, 1), " % confidence limits ", DENSITY_ZERO_FIELD, " to ", G(14, 2)};
const Layout DENSITY_LIMITS_TO_INFINITY = {X(1),     F(4, 1), " % confidence limits ",
                                           G(14, 2), " to ",  DENSITY_INFINITY_FIELD};
const Layout DENSITY_LIMITS_WHOLE = {
    X(1), F(4, 1), " % confidence limits ", DENSITY_ZERO_FIELD, " to ", DENSITY_INFINITY_FIELD};
const Layout DENSITY_ZERO_UNBOUNDED = {X(1), "Estimated density = 0",     SLASH(),
                                       X(1), "Upper confidence limit = ", DENSITY_INFINITY_FIELD};
const Layout DENSITY_INFINITE_FROM_ZERO = {
    X(1), "Estimated density = infinity", SLASH(),
    X(1), "Lower confidence limit = ",    DENSITY_ZERO_FIELD};
const Layout SEED_LIMITS_WHOLE = {X(1), F(4, 1), " % confidence limits 0 to 1"};
const Layout SEED_BELOW_TEN_DECIMALS = {X(1),
                                        "Estimated proportion of infected seeds < 0.0000000001"};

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

// The line after the run's header under an imperfect test.
const Layout TEST_LINE = {X(1), "Test sensitivity = ", A(), ", specificity = ", A()};

// The limits of a line stand from FIRST_LIMIT_COLUMN on, limitCount of them.
Trimming limitsTrimming(int limitCount) {
  return {limitCount, true, FIRST_LIMIT_COLUMN, REPORTED_DIGITS};
}

// The accurate figures' proportion that ten decimals show as 0.0000000000 or
// 1.0000000000, which the trimmer reports it cannot trim, shows as the word
// for it instead: the classic report keeps its trimmer's way.
constexpr std::string_view BELOW_TEN_DECIMALS = "< 0.0000000001";

// A limits line of proportions of any form, made for the line: a field, 0,
// 1 or the words below ten decimals, whose full stop is counted with the
// numbers' (the trimmer leaves it as it is: its last digit ends it).
// The words before the limits and the column of the first limit are those
// of the confidence limits, or of another method's limits.
void writeAnySeedLimits(Channel& out, LineSink& faultSink, ProportionShows lower, double lowerValue,
                        ProportionShows upper, double upperValue, double level,
                        std::string_view words = LIMITS_WORDS,
                        int firstLimit = FIRST_LIMIT_COLUMN) {
  std::vector<Item> items = {F(LEVEL_WIDTH, 1), std::string(words)};
  double numbers[2] = {};
  int count = 0;
  int trimmed = 0;
  const auto add = [&](ProportionShows shows, double value) {
    switch (shows) {
      case ProportionShows::Number:
        items.push_back(F(12, 10));
        numbers[count++] = value;
        ++trimmed;
        break;
      case ProportionShows::Zero:
        items.emplace_back("0");
        break;
      case ProportionShows::One:
        items.emplace_back("1");
        break;
      case ProportionShows::BelowTenDecimals:
        items.emplace_back(std::string(BELOW_TEN_DECIMALS));
        ++trimmed;
        break;
    }
  };
  add(lower, lowerValue);
  items.emplace_back(" to ");
  add(upper, upperValue);
  const Layout layout(std::move(items));
  const Trimming trimming = {trimmed, true, firstLimit, REPORTED_DIGITS};
  if (count == 0) {
    writeTrimmed(out, layout, {level}, trimming, faultSink);
  } else if (count == 1) {
    writeTrimmed(out, layout, {level, numbers[0]}, trimming, faultSink);
  } else {
    writeTrimmed(out, layout, {level, numbers[0], numbers[1]}, trimming, faultSink);
  }
}

void writeDensityLimits(Channel& out, const Shown& shown, double level) {
  if (shown.lowerAtEnd && shown.upperAtEnd) {
    out.write(DENSITY_LIMITS_WHOLE, {level});
  } else if (shown.lowerAtEnd) {
    out.write(DENSITY_LIMITS_FROM_ZERO, {level, *shown.upper});
  } else if (shown.upperAtEnd) {
    out.write(DENSITY_LIMITS_TO_INFINITY, {level, *shown.lower});
  } else {
    out.write(DENSITY_LIMITS, {level, *shown.lower, *shown.upper});
  }
}

void writeDensityEstimate(Channel& out, const Shown& shown, double level) {
  switch (shown.estimateCase) {
    case EstimateCase::Normal:
      out.write(DENSITY_ESTIMATE, {shown.estimate});
      writeDensityLimits(out, shown, level);
      return;
    case EstimateCase::ZeroEstimate:
      if (shown.upperAtEnd) {
        out.write(DENSITY_ZERO_UNBOUNDED);
      } else {
        out.write(DENSITY_ZERO, {*shown.upper});
      }
      return;
    case EstimateCase::InfiniteEstimate:
      if (shown.lowerAtEnd) {
        out.write(DENSITY_INFINITE_FROM_ZERO);
      } else {
        out.write(DENSITY_INFINITE, {*shown.lower});
      }
      return;
  }
}

// The limits line of a proportion: both limits trimmed, or 0 and 1 where the
// interval reaches an end.
void writeSeedLimits(Channel& out, LineSink& faultSink, const Shown& shown, double level) {
  const bool fromZero = shown.lowerAtEnd || shown.estimateCase == EstimateCase::ZeroEstimate;
  const bool toOne = shown.upperAtEnd || shown.estimateCase == EstimateCase::InfiniteEstimate;
  const ProportionShows lower =
      fromZero ? ProportionShows::Zero : proportionShowsOf(shown, *shown.lower);
  const ProportionShows upper =
      toOne ? ProportionShows::One : proportionShowsOf(shown, *shown.upper);
  const bool plain = (lower == ProportionShows::Number || lower == ProportionShows::Zero) &&
                     (upper == ProportionShows::Number || upper == ProportionShows::One);
  if (!plain) {
    writeAnySeedLimits(out, faultSink, lower, shown.lower.value_or(0), upper,
                       shown.upper.value_or(1), level);
    return;
  }
  if (lower == ProportionShows::Zero && upper == ProportionShows::One) {
    out.write(SEED_LIMITS_WHOLE, {level});
  } else if (lower == ProportionShows::Zero) {
    writeTrimmed(out, SEED_ZERO_LIMITS, {level, *shown.upper}, limitsTrimming(1), faultSink);
  } else if (upper == ProportionShows::One) {
    writeTrimmed(out, SEED_INFINITE_LIMITS, {level, *shown.lower}, limitsTrimming(1), faultSink);
  } else {
    writeTrimmed(out, SEED_LIMITS, {level, *shown.lower, *shown.upper}, limitsTrimming(2),
                 faultSink);
  }
}

void writeSeedEstimate(Channel& out, LineSink& faultSink, const Shown& shown, double level) {
  // Without positives the estimate is 0, without negatives 1.
  ProportionShows estimate = proportionShowsOf(shown, shown.estimate);
  if (shown.estimateCase == EstimateCase::ZeroEstimate) estimate = ProportionShows::Zero;
  if (shown.estimateCase == EstimateCase::InfiniteEstimate) estimate = ProportionShows::One;
  switch (estimate) {
    case ProportionShows::Number:
      writeTrimmed(out, SEED_ESTIMATE, {shown.estimate}, {1, true, 1, REPORTED_DIGITS}, faultSink);
      break;
    case ProportionShows::Zero:
      out.write(SEED_ZERO);
      break;
    case ProportionShows::One:
      out.write(SEED_INFINITE);
      break;
    case ProportionShows::BelowTenDecimals:
      out.write(SEED_BELOW_TEN_DECIMALS);
      break;
  }
  writeSeedLimits(out, faultSink, shown, level);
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

// A test's fraction to ten decimals, its trailing zeros dropped; one too near
// 0 or 1 for ten decimals said to lie beyond them, as it is no perfect 1.
std::string testFractionText(double value) {
  if (value == 1) return "1";
  if (value < SMALLEST_SHOWN) return "< 0.0000000001";
  if (value >= 1 - SMALLEST_SHOWN) return "> 0.9999999999";
  std::string text = renderLine({F(12, 10)}, {value});  // 0.xxxxxxxxxx fills the field
  text.erase(text.find_last_not_of('0') + 1);
  return text;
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

ProportionShows proportionShowsOf(const Shown& shown, double value) {
  if (!shown.accurate) return ProportionShows::Number;
  return proportionShowsAt(value);
}

ProportionShows proportionShowsAt(double value) {
  if (value >= 1 - SMALLEST_SHOWN) return ProportionShows::One;
  if (value == 0) return ProportionShows::Zero;
  if (value < SMALLEST_SHOWN) return ProportionShows::BelowTenDecimals;
  return ProportionShows::Number;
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
  // The proportions stand after the level and the words, as in the limits
  // line; the methods' limits are accurate figures, and a limit that ten
  // decimals cannot hold shows as its word, as the limits line shows it.
  const int firstLimit = LEVEL_WIDTH + static_cast<int>(before.size()) + 1;
  const ProportionShows lower =
      shown->lower ? proportionShowsAt(*shown->lower) : ProportionShows::Zero;
  const ProportionShows upper =
      shown->upper ? proportionShowsAt(*shown->upper) : ProportionShows::One;
  writeAnySeedLimits(out, faultSink, lower, shown->lower.value_or(0), upper,
                     shown->upper.value_or(1), confidencePercent, before, firstLimit);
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

void writeGoodnessOfFit(Channel& out, double chiSquared, int degreesOfFreedom, double P) {
  // The threshold is the 32-bit one, as the report's own P is 32-bit.
  if (isBelowReportedP(toFloat32(P))) {
    out.write(FIT_LOW_P, {chiSquared, degreesOfFreedom});
    return;
  }
  // The close-up alone: the statistic and P without the blanks before them.
  writeTrimmed(out, FIT, {chiSquared, degreesOfFreedom, P}, {0, true}, out);
}

void writeNoGoodnessOfFit(Channel& out) { out.write(NO_FIT); }

void writeTestLine(Channel& out, const Assay& assay) {
  out.write(TEST_LINE, {testFractionText(assay.sensitivity), testFractionText(assay.specificity)});
}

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
  if (const std::optional<ShownFit> fit = shownFitOf(analysis, Precision::Report)) {
    writeGoodnessOfFit(out, fit->chiSquared, fit->degreesOfFreedom, fit->P);
  } else {
    writeNoGoodnessOfFit(out);
  }
  if (extended && analysis.accurate) writeExtendedLines(out, faultSink, mode, analysis);
}

}  // namespace kvalo
