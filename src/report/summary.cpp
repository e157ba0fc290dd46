#include "report/summary.h"

#include <algorithm>
#include <string>

#include "io/channel.h"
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

const Layout DENSITY_INFINITE = {X(1), A(10), "      infinity", G(14, 2), "      infinity"};
const Layout DENSITY_ZERO = {X(1), A(10), "      0             0       ", G(14, 2)};
const Layout DENSITY_VALUE = {X(1), A(10), G(14, 2, 3)};
const Layout SEED_INFINITE = {X(1), A(10), "  1           ", F(14, 10), "  1           "};
const Layout SEED_ZERO = {X(1), A(10), "  0             0           ", F(14, 10)};
const Layout SEED_VALUE = {X(1), A(10), F(14, 10, 3)};

void writeDensityRow(Channel& out, const SummaryEntry& row) {
  const std::string_view label = row.labelText();
  switch (row.estimateCase) {
    case EstimateCase::InfiniteEstimate:
      out.write(DENSITY_INFINITE, {label, row.lowerLimit});
      return;
    case EstimateCase::ZeroEstimate:
      out.write(DENSITY_ZERO, {label, row.upperLimit});
      return;
    case EstimateCase::Normal:
      out.write(DENSITY_VALUE, {label, row.estimate, row.lowerLimit, row.upperLimit});
      return;
  }
}

void writeSeedRow(Channel& out, LineSink& faultSink, const SummaryEntry& row) {
  const std::string_view label = row.labelText();
  // Without closing up, every trimmed number keeps its column under its head.
  const auto trimming = [](int numbers) -> Trimming {
    return {numbers, false, FIRST_NUMBER_COLUMN, REPORTED_DIGITS};
  };
  switch (row.estimateCase) {
    case EstimateCase::InfiniteEstimate:
      writeTrimmed(out, SEED_INFINITE, {label, row.lowerLimit}, trimming(1), faultSink);
      return;
    case EstimateCase::ZeroEstimate:
      writeTrimmed(out, SEED_ZERO, {label, row.upperLimit}, trimming(1), faultSink);
      return;
    case EstimateCase::Normal:
      writeTrimmed(out, SEED_VALUE, {label, row.estimate, row.lowerLimit, row.upperLimit},
                   trimming(3), faultSink);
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
  const ReportedTexts texts = reportedTexts(reported, units, mode);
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
  return entry;
}

void writeSummary(Channel& out, LineSink& faultSink, EstimationMode mode, SummaryStore& rows,
                  const std::optional<ReportingUnits>& reporting) {
  if (reporting) {
    writeReportedSummary(out, mode, rows, *reporting);
    return;
  }
  out.write(HEADING);
  rows.forEach([&](const SummaryEntry& row) {
    if (mode == EstimationMode::Density) {
      writeDensityRow(out, row);
    } else {
      writeSeedRow(out, faultSink, row);
    }
  });
  out.write(CLOSING);
}

}  // namespace kvalo
