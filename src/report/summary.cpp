#include "report/summary.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "io/channel.h"
#include "report/report.h"
#include "report/shown.h"
#include "report/trimmed_line.h"
#include "text/field_editing.h"
#include "text/utf8.h"

namespace kvalo {

namespace {

// The numbers of a proportion row stand after the blank and the label: its
// full stops are counted from there, so that a label holding one never puts
// the trimming on the wrong number.
constexpr int FIRST_NUMBER_COLUMN = 1 + SUMMARY_LABEL_LENGTH + 1;

const std::string RULE(52, '-');

const Layout HEADING = {SLASH(),
                        SLASH(),
                        X(8),
                        "S U M M A R Y   O F   R E S U L T S",
                        SLASH(),
                        SLASH(),
                        X(1),
                        RULE,
                        SLASH(),
                        X(1),
                        "             Proportion",
                        SLASH(),
                        X(1),
                        " Data-set     infected     Lower limit   Upper limit",
                        SLASH(),
                        X(1),
                        RULE};
const Layout CLOSING = {X(1), RULE};

// In reported units: the units under the title, and each figure as a lab
// writes it, beginning under its head word as the proportion rows do.
const Layout REPORTED_TITLE = {SLASH(), SLASH(), X(8),       "S U M M A R Y   O F   R E S U L T S",
                               SLASH(), X(8),    "Results ", A()};
const Layout REPORTED_HEADS = {
    SLASH(), X(1), RULE,
    SLASH(), X(1), "             Reported",
    SLASH(), X(1), " Data-set     result       Lower limit   Upper limit",
    SLASH(), X(1), RULE};
const Layout REPORTED_ROW = {X(2), A(10), X(2), A(), A(), A()};
constexpr int REPORTED_COLUMN_WIDTH = 14;

// What a row's estimate or limit field holds: a value, an end of the scale,
// or (the accurate figures' proportions) the words below ten decimals.
enum class Field { Value, Zero, Top, Below };
constexpr int FIELDS = 4;

// A row's layout from what its three fields hold: values as G14.2 (density)
// or F14.10 (proportion, trimmed in place), the ends as the words that stand
// in their columns, "0" and "infinity" or "0" and "1". The classic rows are
// (Value, Value, Value), (Zero, Zero, Value) and (Top, Value, Top).
Layout rowLayout(EstimationMode mode, Field estimate, Field lower, Field upper) {
  const bool density = mode == EstimationMode::Density;
  std::vector<Item> items = {X(1), A(10)};
  for (const Field field : {estimate, lower, upper}) {
    switch (field) {
      case Field::Value:
        items.push_back(density ? G(14, 2) : F(14, 10));
        break;
      case Field::Zero:
        items.emplace_back(density ? "      0       " : "  0           ");
        break;
      case Field::Top:
        items.emplace_back(density ? "      infinity" : "  1           ");
        break;
      case Field::Below:  // proportions only: its 0 where the numbers' 0 stands
        items.emplace_back(" <0.0000000001");
        break;
    }
  }
  return Layout(std::move(items));
}

// Every row's layout, made once: by mode and what each field holds.
struct RowLayouts {
  Layout layouts[2][FIELDS][FIELDS][FIELDS];

  RowLayouts() {
    const Field fields[] = {Field::Value, Field::Zero, Field::Top, Field::Below};
    for (const EstimationMode mode : {EstimationMode::SeedProportion, EstimationMode::Density})
      for (const Field estimate : fields)
        for (const Field lower : fields)
          for (const Field upper : fields)
            at(mode, estimate, lower, upper) = rowLayout(mode, estimate, lower, upper);
  }
  Layout& at(EstimationMode mode, Field estimate, Field lower, Field upper) {
    return layouts[static_cast<int>(mode)][static_cast<int>(estimate)][static_cast<int>(lower)]
                  [static_cast<int>(upper)];
  }
  const Layout& at(EstimationMode mode, Field estimate, Field lower, Field upper) const {
    return layouts[static_cast<int>(mode)][static_cast<int>(estimate)][static_cast<int>(lower)]
                  [static_cast<int>(upper)];
  }
};

// What a proportion field of the accurate figures holds where ten decimals
// cannot hold it, as the report block shows it.
Field fieldOf(const SummaryEntry& row, double value) {
  if (!row.accurate) return Field::Value;
  Shown shown;
  shown.accurate = true;
  switch (proportionShowsOf(shown, value)) {
    case ProportionShows::Zero:
      return Field::Zero;
    case ProportionShows::One:
      return Field::Top;
    case ProportionShows::BelowTenDecimals:
      return Field::Below;
    case ProportionShows::Number:
      break;
  }
  return Field::Value;
}

void writeRow(Channel& out, LineSink& faultSink, EstimationMode mode, const SummaryEntry& row) {
  static const RowLayouts ROWS;
  const std::string_view label = row.labelText();
  const bool seeds = mode == EstimationMode::SeedProportion;
  const auto fieldOfValue = [&](double value) {
    return seeds ? fieldOf(row, value) : Field::Value;
  };
  // Without positives there is no lower limit, shown as 0; without negatives
  // no upper one, shown as the top of the scale.
  Field estimate = fieldOfValue(row.estimate);
  Field lower = row.lowerAtEnd ? Field::Zero : fieldOfValue(row.lowerLimit);
  Field upper = row.upperAtEnd ? Field::Top : fieldOfValue(row.upperLimit);
  if (row.estimateCase == EstimateCase::ZeroEstimate) {
    estimate = Field::Zero;
    lower = Field::Zero;
  } else if (row.estimateCase == EstimateCase::InfiniteEstimate) {
    estimate = Field::Top;
    upper = Field::Top;
  }
  // The values of the value fields, in their order; the trimming counts the
  // full stop of the words below ten decimals too, and leaves them as they are.
  double numbers[3] = {};
  int count = 0;
  int trimmed = 0;
  const auto take = [&](Field field, double value) {
    if (field == Field::Value) numbers[count++] = value;
    if (field == Field::Value || field == Field::Below) ++trimmed;
  };
  take(estimate, row.estimate);
  take(lower, row.lowerLimit);
  take(upper, row.upperLimit);
  const Layout& layout = ROWS.at(mode, estimate, lower, upper);
  const auto write = [&](Values values) {
    if (!seeds) {
      out.write(layout, values);
      return;
    }
    // Without closing up, every trimmed number keeps its column under its head.
    writeTrimmed(out, layout, values, {trimmed, false, FIRST_NUMBER_COLUMN, REPORTED_DIGITS},
                 faultSink);
  };
  switch (count) {
    case 0:
      write({label});
      return;
    case 1:
      write({label, numbers[0]});
      return;
    case 2:
      write({label, numbers[0], numbers[1]});
      return;
    default:
      write({label, numbers[0], numbers[1], numbers[2]});
      return;
  }
}

SummaryEntry entryLabelled(std::string_view label) {
  SummaryEntry entry;
  // Cut where a character begins; the blanks of the entry pad it to its ten columns.
  const std::string_view shownLabel = utf8Prefix(label, SUMMARY_LABEL_LENGTH);
  std::copy(shownLabel.begin(), shownLabel.end(), entry.label);
  return entry;
}

// A figure in its column, beginning under its head word.
std::string inColumn(std::string_view figure) { return leftAligned(figure, REPORTED_COLUMN_WIDTH); }

void writeReportedRow(Channel& out, const SummaryEntry& row, EstimationMode mode,
                      const ReportingUnits& units) {
  Reported reported;
  reported.censoring = censoringOf(row.estimateCase);
  if (row.hasEstimate) reported.value = row.estimate;
  if (row.hasLower) reported.lower = row.lowerLimit;
  if (row.hasUpper) reported.upper = row.upperLimit;
  const ReportedTexts texts = reportedTexts(reported, units, mode, row.upperAtEnd);
  out.write(REPORTED_ROW,
            {row.labelText(), inColumn(texts.result), inColumn(texts.lower), texts.upper});
}

void writeReportedSummary(Channel& out, EstimationMode mode, SummaryStore& rows,
                          const ReportingUnits& units) {
  out.write(REPORTED_TITLE, {unitHeading(units, mode)});
  out.write(REPORTED_HEADS);
  rows.forEach([&](const SummaryEntry& row) { writeReportedRow(out, row, mode, units); });
  out.write(CLOSING);
}

}  // namespace

SummaryEntry summaryEntryOf(std::string_view label, EstimateCase estimateCase,
                            const Reported& reported) {
  SummaryEntry entry = entryLabelled(label);
  entry.estimateCase = estimateCase;
  entry.hasEstimate = reported.value.has_value();
  entry.estimate = reported.value.value_or(0);
  entry.hasLower = reported.lower.has_value();
  entry.lowerLimit = reported.lower.value_or(0);
  entry.hasUpper = reported.upper.has_value();
  entry.upperLimit = reported.upper.value_or(0);
  return entry;
}

SummaryEntry summaryEntryOf(std::string_view label, const Shown& shown) {
  SummaryEntry entry = entryLabelled(label);
  entry.estimateCase = shown.estimateCase;
  // The row's layout shows the case; a figure the case lacks stays 0, and is
  // never printed.
  if (!shown.estimateIsScaleEnd()) entry.estimate = shown.estimate;
  entry.lowerLimit = shown.lower.value_or(0);
  entry.upperLimit = shown.upper.value_or(0);
  entry.lowerAtEnd = shown.lowerAtEnd;
  entry.upperAtEnd = shown.upperAtEnd;
  entry.accurate = shown.accurate;
  return entry;
}

void writeSummary(Channel& out, LineSink& faultSink, EstimationMode mode, SummaryStore& rows,
                  const std::optional<ReportingUnits>& reporting) {
  if (reporting) {
    writeReportedSummary(out, mode, rows, *reporting);
    return;
  }
  out.write(HEADING);
  rows.forEach([&](const SummaryEntry& row) { writeRow(out, faultSink, mode, row); });
  out.write(CLOSING);
}

}  // namespace kvalo
