#include "report/csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "report/shown.h"
#include "text/float_chars.h"
#include "text/text.h"
#include "text/utf8.h"

namespace kvalo {

const std::string_view CSV_HEADER =
    "label,mode,confidence_percent,sizes,tested_total,positive_total,case,"
    "lambda,lambda_lower,lambda_upper,proportion,proportion_lower,proportion_upper,"
    "chi_squared,df,p_value,"
    "rarity_index,lambda_adjusted,proportion_firth,lambda_wald_lower,lambda_wald_upper,"
    "data_set,"
    "reported,censored,reported_value,reported_lower,reported_upper,per_amount,unit,"
    "sensitivity,specificity";

namespace {

constexpr char SEPARATOR = ',';
constexpr char QUOTE = '"';
constexpr char LINE_END = '\n';
// "-2.2250738585072014e-308" is the longest shortest form of a double.
constexpr std::size_t NUMBER_CHARACTERS = 32;

std::string_view modeName(EstimationMode mode) {
  return mode == EstimationMode::Density ? "density" : "seed_proportion";
}

std::string_view caseName(EstimateCase estimateCase) {
  switch (estimateCase) {
    case EstimateCase::ZeroEstimate:
      return "zero_estimate";
    case EstimateCase::InfiniteEstimate:
      return "infinite_estimate";
    case EstimateCase::Normal:
      break;
  }
  return "normal";
}

std::string_view censoringName(Censoring censoring) {
  switch (censoring) {
    case Censoring::Below:
      return "below";
    case Censoring::Above:
      return "above";
    case Censoring::None:
      break;
  }
  return "";
}

void appendNumber(std::string& line, const std::optional<double>& value) {
  line += SEPARATOR;
  if (value) line += csvNumber(*value);
}

// A figure as a number field: infinity, which no CSV reader takes, is none.
std::optional<double> finiteOrNone(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// The lambda columns of a method, which Wald's stand in the header already.
bool addsLambdaColumns(IntervalMethod method) { return method != IntervalMethod::Wald; }

std::string columnName(IntervalMethod method) {
  std::string name(methodName(method));
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

}  // namespace

std::string csvMethodColumns(const std::vector<IntervalMethod>& methods) {
  std::string columns;
  for (const std::string_view scale : {"lambda_", "proportion_"})
    for (const IntervalMethod method : methods) {
      if (scale == "lambda_" && !addsLambdaColumns(method)) continue;
      for (const std::string_view end : {"_lower", "_upper"})
        columns += SEPARATOR + std::string(scale) + columnName(method) + std::string(end);
    }
  return columns;
}

CsvRow csvRowOf(const DataSet& dataSet, EstimationMode mode, const Level& level,
                const Analysis& analysis, const ReportingUnits& units,
                const std::vector<IntervalMethod>& methods) {
  CsvRow row;
  row.label = wholeLabelOf(dataSet);
  row.mode = mode;
  row.confidencePercent = level.percent;
  row.sizes = dataSet.sizeCount;
  for (int i = 0; i < dataSet.sizeCount; ++i) {
    row.testedTotal += dataSet.tested[i];
    row.positiveTotal += dataSet.positive[i];
  }

  row.estimateCase = analysis.estimateCase;
  const Shown lambda = shownOf(analysis, Scale::Density, Precision::Accurate);
  row.lambda = finiteOrNone(lambda.estimate);
  row.lambdaLower = lambda.lowerEnd();
  row.lambdaUpper = finiteOrNone(lambda.upper);  // an imperfect test's may be infinite
  row.lambdaAdjusted = lambda.adjusted;
  if (mode == EstimationMode::SeedProportion) {
    const Shown proportion = shownOf(analysis, Scale::Proportion, Precision::Accurate);
    row.proportion = proportion.estimate;
    row.proportionLower = proportion.lowerEnd();
    row.proportionUpper = proportion.upper;
    row.proportionFirth = proportion.adjusted;
  }

  const AccurateFigures& accurate = *analysis.accurate;
  if (accurate.chiSquared) {
    row.chiSquared = accurate.chiSquared;
    row.degreesOfFreedom = analysis.degreesOfFreedom;
    row.pValue = accurate.P;
  }
  row.rarityIndex = accurate.rarityIndex;
  row.lambdaWaldLower = accurate.waldLower;
  row.lambdaWaldUpper = accurate.waldUpper;
  row.sensitivity = analysis.assay.sensitivity;
  row.specificity = analysis.assay.specificity;

  const Reported reported = reportedOf(analysis, mode, units);
  row.reported = reportedText(reported, units, false);
  row.censored = censoringName(reported.censoring);
  row.reportedValue = reported.value;
  row.reportedLower = reported.lower;
  row.reportedUpper = reported.upper;
  row.perAmount = units.amount();
  row.unit = unitName(units, mode);

  for (const Scale scale : {Scale::Density, Scale::Proportion})
    for (const IntervalMethod method : methods) {
      if (scale == Scale::Density && !addsLambdaColumns(method)) continue;
      const std::optional<ShownInterval> limits = shownInterval(analysis, method, scale);
      // Proportions in seed-proportion mode only, as the other proportion columns.
      const bool shown =
          limits && (scale == Scale::Density || mode == EstimationMode::SeedProportion);
      row.methodLimits.push_back(shown ? limits->lowerEnd() : std::nullopt);
      row.methodLimits.push_back(shown ? limits->upper : std::nullopt);
    }
  return row;
}

std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string field(1, QUOTE);
  for (const char c : text) {
    if (c == QUOTE) field += QUOTE;
    field += c;
  }
  field += QUOTE;
  return field;
}

std::string csvNumber(double value) {
  char text[NUMBER_CHARACTERS];
  const auto result = floatToChars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string csvRecord(const CsvRow& row) {
  // A CSV reader expects UTF-8: the label as the page shows it.
  std::string line = csvField(sanitisedText(withoutTrailingBlanks(row.label)));
  line += SEPARATOR;
  line += modeName(row.mode);
  appendNumber(line, row.confidencePercent);
  line += SEPARATOR;
  line += std::to_string(row.sizes);
  line += SEPARATOR;
  line += std::to_string(row.testedTotal);
  line += SEPARATOR;
  line += std::to_string(row.positiveTotal);
  line += SEPARATOR;
  line += caseName(row.estimateCase);
  for (const auto& value : {row.lambda, row.lambdaLower, row.lambdaUpper, row.proportion,
                            row.proportionLower, row.proportionUpper, row.chiSquared})
    appendNumber(line, value);
  line += SEPARATOR;
  if (row.degreesOfFreedom) line += std::to_string(*row.degreesOfFreedom);
  for (const auto& value : {row.pValue, row.rarityIndex, row.lambdaAdjusted, row.proportionFirth,
                            row.lambdaWaldLower, row.lambdaWaldUpper})
    appendNumber(line, value);
  line += SEPARATOR;
  line += std::to_string(row.dataSet);
  line += SEPARATOR;
  line += row.reported;
  line += SEPARATOR;
  line += row.censored;
  for (const auto& value : {row.reportedValue, row.reportedLower, row.reportedUpper,
                            std::optional<double>(row.perAmount)})
    appendNumber(line, value);
  line += SEPARATOR;
  line += csvField(sanitisedText(row.unit));  // from an argument: as the page shows it too
  appendNumber(line, row.sensitivity);
  appendNumber(line, row.specificity);
  for (const auto& value : row.methodLimits) appendNumber(line, value);
  line += LINE_END;
  return line;
}

CsvOutput::CsvOutput(CheckedFile file, EstimationMode mode, const Level& level,
                     ReportingUnits units, std::vector<IntervalMethod> methods)
    : file_(std::move(file)),
      mode_(mode),
      level_(level),
      units_(std::move(units)),
      methods_(std::move(methods)) {
  writeHeader();
}

void CsvOutput::writeHeader() {
  file_.write(std::string(CSV_HEADER) + csvMethodColumns(methods_) + LINE_END);
  file_.flush();
}

// Flushed row by row, so that a fault later in the run leaves the rows before it.
void CsvOutput::add(const DataSet& dataSet, const Analysis& analysis) {
  CsvRow row = csvRowOf(dataSet, mode_, level_, analysis, units_, methods_);
  row.dataSet = ++dataSets_;
  file_.write(csvRecord(row));
  file_.flush();
}

void CsvOutput::finish() { file_.close(); }

std::vector<std::string> CsvOutput::endWithFault(
    const std::vector<std::string>& /*faultLines*/) noexcept {
  return {};
}

}  // namespace kvalo
