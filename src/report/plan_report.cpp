/*
 * Lays out a computed plan twice: as a fixed-width report written line by line to a channel, and
 * as CSV text. The layouts at the top fix the report's columns, and the section writers fill them
 * row by row, choosing between an amount and a seed count by the plan's mode. Sample numbers and
 * limits are taken from the plan as they are; only their form changes, such as a fraction into
 * percent. A section appears when the request holds the value it is planned for, while the CSV
 * keeps all its columns and leaves fields empty.
 */
#include "report/plan_report.h"

#include <cmath>
#include <optional>

#include "io/channel.h"
#include "report/csv.h"
#include "report/report.h"
#include "text/field_editing.h"

namespace kvalo {

// planCsv appends its fields in exactly this order, so a column added or moved here must be added
// or moved there too.
const std::string_view PLAN_CSV_HEADER =
    "mode,pool_size,confidence_percent,sensitivity,detect,detection_samples,samples,"
    "samples_confidence_percent,upper_limit,expected,precision,precision_samples,fewest";

namespace {

// Must stand above the layouts that use it, since objects in one source file are initialised in
// the order of their definitions.
const std::string RULE(49, '-');
constexpr int NAME_WIDTH = 40;
constexpr int LIMIT_DIGITS = 3;
constexpr double PERCENT = 100;

// The time line follows the last line break with no blank before it, so the caller's text brings
// its own indent.
const Layout PLAN_TITLE = {SLASH(), X(1), "Plan: the number of samples to test", SLASH(), A()};
const Layout DETECTION_TITLE = {
    SLASH(), X(1), "Detection: the samples needed for at least one positive sample",
    SLASH(), X(1), RULE};
const Layout PRECISION_TITLE = {
    SLASH(), X(1), "Precision: the samples needed for a confidence interval of about",
    SLASH(), X(1), "the half-width asked for",
    SLASH(), X(1), RULE};
const Layout SETTING = {X(1), A(), A()};
const Layout CONFIDENCE = {X(1), A(), F(4, 1), " %", SLASH(), X(1), RULE};

// The first text is the pool size's column head. It has to be twelve characters wide, like the
// number columns of the rows, or the rest of the head shifts.
const Layout NEEDED_HEAD = {
    X(1), A(), "    No. samples", SLASH(), X(1), "   in sample      needed", SLASH(), X(1), RULE};
const Layout SAMPLES_TITLE = {SLASH(), X(1), "With ", A(), " samples of each size, all negative"};
// Takes three values in order: the pool size's column head, the confidence in percent, and the
// word for the level that the limit bounds.
const Layout GIVEN_HEAD = {X(1),
                           RULE,
                           SLASH(),
                           X(1),
                           A(),
                           "    Confidence    Upper ",
                           F(4, 1),
                           " % limit",
                           SLASH(),
                           X(1),
                           "   in sample  of detection    on the ",
                           A(),
                           SLASH(),
                           X(1),
                           RULE};
// Each row ends in its mark: FEWEST, or nothing.
const Layout SEED_NEEDED = {X(1), I(12), I(12), A()};
const Layout AMOUNT_NEEDED = {X(1), F(12, 6), I(12), A()};
// "    too many" fills the same twelve characters as the number it replaces, so the mark after it
// stays in its column.
const Layout SEED_TOO_MANY = {X(1), I(12), "    too many", A()};
const Layout AMOUNT_TOO_MANY = {X(1), F(12, 6), "    too many", A()};
constexpr std::string_view FEWEST = "  fewest samples";
// The limit is a text field because it holds either a number at three significant digits or the
// word for no limit.
const Layout SEED_GIVEN = {X(1), I(12), F(12, 2), " %    ", A()};
const Layout AMOUNT_GIVEN = {X(1), F(12, 6), F(12, 2), " %    ", A()};
const Layout END = {X(1), RULE};
const Layout APPROXIMATE = {
    X(1), "The numbers are approximate: the normal approximation of Worlund and", SLASH(), X(1),
    "Taylor (1983), which holds for large numbers of samples"};

// Shown when the samples cannot bound the level. With a sensitivity of 0.02, 100 negative samples
// at 95 % only exclude more than 2.95 % positive, which is above what the test could ever show.
constexpr std::string_view NO_LIMIT = "none";

bool density(const Plan& plan) { return plan.request.mode == EstimationMode::Density; }

void writeSetting(Channel& out, std::string_view name, std::string_view value) {
  out.write(SETTING, {leftAligned(name, NAME_WIDTH), value});
}

void writeConfidence(Channel& out, const Plan& plan) {
  out.write(CONFIDENCE, {leftAligned("Confidence", NAME_WIDTH), plan.request.confidencePercent});
}

// The pool size's column head and the size's first columns of a line.
void writeNeededHead(Channel& out, const Plan& plan) {
  out.write(NEEDED_HEAD, {density(plan) ? "      Amount" : "   No. seeds"});
}

// An empty samples value means the number needed is out of reach and prints as too many. The mark
// is passed even when empty, because each of the four layouts ends in a text field.
void writeNeededRow(Channel& out, const Plan& plan, double poolSize,
                    const std::optional<std::int64_t>& samples, bool fewest) {
  const std::string_view mark = fewest ? FEWEST : std::string_view();
  if (samples) {
    if (density(plan)) {
      out.write(AMOUNT_NEEDED, {poolSize, *samples, mark});
    } else {
      out.write(SEED_NEEDED, {seedCount(poolSize), *samples, mark});
    }
  } else if (density(plan)) {
    out.write(AMOUNT_TOO_MANY, {poolSize, mark});
  } else {
    out.write(SEED_TOO_MANY, {seedCount(poolSize), mark});
  }
}

// The level of infection a section is planned for, the test and the
// confidence, then the head of the table of samples needed.
void writeSettings(Channel& out, const Plan& plan, std::string_view levelName, double level) {
  writeSetting(out, levelName, csvNumber(level));
  writeSetting(out, "Sensitivity of the test", csvNumber(plan.request.sensitivity));
  writeConfidence(out, plan);
  writeNeededHead(out, plan);
}

// Reads the level to detect without checking it, so it may be called only for a plan that has one.
void writeDetection(Channel& out, const Plan& plan) {
  const PlanRequest& request = plan.request;
  out.write(DETECTION_TITLE);
  writeSettings(out, plan, density(plan) ? "Density" : "Proportion of infected seeds",
                *request.detect);
  // The fewest mark belongs to the precision table, so no row gets it here.
  for (const PlanRow& row : plan.rows)
    writeNeededRow(out, plan, row.poolSize, row.detectionSamples, false);
  out.write(END);
  // The second table answers the reverse question, what a given number of negative samples shows,
  // and needs that number.
  if (!request.samples) return;

  out.write(SAMPLES_TITLE, {std::to_string(*request.samples)});
  out.write(GIVEN_HEAD, {density(plan) ? "      Amount" : "   No. seeds", request.confidencePercent,
                         density(plan) ? "density" : "proportion"});
  for (const PlanRow& row : plan.rows) {
    // A density of 0.5 in amounts of 0.1 over 5 samples gives 1 - e^-0.25 = 0.2212, printed as
    // 22.12 %. A row without a confidence prints as 0.00 %.
    const double confidence = row.detectionConfidence.value_or(0) * PERCENT;
    const std::string limit =
        row.upperLimit ? significantText(*row.upperLimit, LIMIT_DIGITS) : std::string(NO_LIMIT);
    if (density(plan)) {
      out.write(AMOUNT_GIVEN, {row.poolSize, confidence, limit});
    } else {
      out.write(SEED_GIVEN, {seedCount(row.poolSize), confidence, limit});
    }
  }
  out.write(END);
}

// Both the precision and the expected level are read unchecked. The caller tests only the
// precision, so a plan that has one must hold the other.
void writePrecision(Channel& out, const Plan& plan) {
  const PlanRequest& request = plan.request;
  out.write(PRECISION_TITLE);
  writeSetting(out, "Half-width of the interval", csvNumber(*request.precision));
  writeSettings(out, plan,
                density(plan) ? "Expected density" : "Expected proportion of infected seeds",
                *request.expected);
  // Counts by index because the plan names the row with the fewest samples by its position.
  for (std::size_t i = 0; i < plan.rows.size(); ++i)
    writeNeededRow(out, plan, plan.rows[i].poolSize, plan.rows[i].precisionSamples,
                   plan.fewest == i);
  out.write(END);
  out.write(APPROXIMATE);
}

// The comma comes before the value and is written even without one, so an absent figure leaves an
// empty field and later columns keep their places. The line must already hold its first field.
void appendNumber(std::string& line, const std::optional<double>& value) {
  line += ',';
  if (value) line += csvNumber(*value);
}

void appendCount(std::string& line, const std::optional<std::int64_t>& value) {
  line += ',';
  if (value) line += std::to_string(*value);
}

}  // namespace

void writePlanReport(Channel& out, const Plan& plan, std::string_view title,
                     std::string_view timeLine) {
  writeTitle(out, title);
  out.write(PLAN_TITLE, {timeLine});
  if (plan.request.detect) writeDetection(out, plan);
  if (plan.request.precision) writePrecision(out, plan);
}

std::string planCsv(const Plan& plan) {
  const PlanRequest& request = plan.request;
  std::string text = std::string(PLAN_CSV_HEADER) + "\n";
  for (std::size_t i = 0; i < plan.rows.size(); ++i) {
    const PlanRow& row = plan.rows[i];
    // The mode opens the line without a comma; every later field brings its own.
    std::string line = density(plan) ? "density" : "seed_proportion";
    appendNumber(line, row.poolSize);
    appendNumber(line, request.confidencePercent);
    appendNumber(line, request.sensitivity);
    appendNumber(line, request.detect);
    appendCount(line, row.detectionSamples);
    // A number of samples counts only towards detection, so without a level to detect the field
    // stays empty, as the report then leaves out its table.
    appendCount(line, request.detect ? request.samples : std::nullopt);
    // Converted to percent only when present, so that an absent confidence stays an empty field
    // and is not mistaken for 0.
    appendNumber(line, row.detectionConfidence
                           ? std::optional<double>(*row.detectionConfidence * PERCENT)
                           : std::nullopt);
    appendNumber(line, row.upperLimit);
    appendNumber(line, request.expected);
    appendNumber(line, request.precision);
    appendCount(line, row.precisionSamples);
    line += ',';
    // Without a precision the field is empty rather than 0: a plan for detection alone, with no
    // number of samples given, ends each row in seven commas.
    if (request.precision) line += plan.fewest == i ? "1" : "0";
    text += line + "\n";
  }
  return text;
}

}  // namespace kvalo
