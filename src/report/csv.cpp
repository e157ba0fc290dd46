#include "report/csv.h"

#include <charconv>

#include "text/text.h"

namespace kvalo {

const std::string_view CSV_HEADER =
    "label,mode,confidence_percent,sizes,tested_total,positive_total,case,"
    "lambda,lambda_lower,lambda_upper,proportion,proportion_lower,proportion_upper,"
    "chi_squared,df,p_value,"
    "rarity_index,lambda_adjusted,proportion_firth,lambda_wald_lower,lambda_wald_upper";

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

void appendNumber(std::string& line, const std::optional<double>& value) {
  line += SEPARATOR;
  if (value) line += csvNumber(*value);
}

/// The file of mustDiffer that status describes, if any.

}  // namespace

CsvRow csvRowOf(const DataSet& dataSet, EstimationMode mode, const Level& level,
                const Analysis& analysis) {
  CsvRow row;
  row.label = dataSet.label;
  row.mode = mode;
  row.confidencePercent = level.percent;
  row.sizes = dataSet.sizeCount;
  for (int i = 0; i < dataSet.sizeCount; ++i) {
    row.testedTotal += dataSet.tested[i];
    row.positiveTotal += dataSet.positive[i];
  }

  // Without positives the estimate is 0 and there is no lower limit; without
  // negatives it is infinite, a proportion of 1, and there is no upper limit.
  // LOGMPN's finite stand-ins for those estimates are not results.
  row.estimateCase = analysis.estimateCase;
  const bool zero = analysis.estimateCase == EstimateCase::ZeroEstimate;
  const bool infinite = analysis.estimateCase == EstimateCase::InfiniteEstimate;
  const bool seeds = mode == EstimationMode::SeedProportion;
  const AccurateFigures* accurate = analysis.accurate ? &*analysis.accurate : nullptr;
  const double lambdaHat = accurate ? accurate->lambdaHat : analysis.lambdaHat;
  const double proportion = accurate ? accurate->proportion : analysis.proportionEstimate;
  if (!infinite) row.lambda = zero ? 0.0 : lambdaHat;
  row.lambdaLower = accurate ? accurate->lowerLimit : analysis.lowerLimit;
  row.lambdaUpper = accurate ? accurate->upperLimit : analysis.upperLimit;
  if (seeds) {
    row.proportion = zero ? 0.0 : infinite ? 1.0 : proportion;
    row.proportionLower = accurate ? accurate->proportionLower : analysis.proportionLower;
    row.proportionUpper = accurate ? accurate->proportionUpper : analysis.proportionUpper;
  }

  if (analysis.P) {
    row.chiSquared = accurate ? accurate->chiSquared : analysis.chiSquared;
    row.degreesOfFreedom = analysis.degreesOfFreedom;
    row.pValue = accurate ? accurate->P : static_cast<double>(*analysis.P);
  }
  if (accurate) {
    row.rarityIndex = accurate->rarityIndex;
    row.lambdaAdjusted = accurate->lambdaAdjusted;
    if (seeds) row.proportionFirth = accurate->proportionFirth;
    row.lambdaWaldLower = accurate->waldLower;
    row.lambdaWaldUpper = accurate->waldUpper;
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
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string csvRecord(const CsvRow& row) {
  std::string line = csvField(withoutTrailingBlanks(row.label));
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
  line += LINE_END;
  return line;
}

CsvFile::CsvFile(const std::string& path, const std::vector<DistinctFile>& mustDiffer)
    : file_(path, "CSV file", mustDiffer) {
  file_.write(std::string(CSV_HEADER) + LINE_END);
  file_.flush();
}

CsvFile::CsvFile(StandardOutput /*standardOutput*/, const std::vector<DistinctFile>& mustDiffer)
    : file_(CheckedFile::STANDARD_OUTPUT, "CSV file", mustDiffer) {
  file_.write(std::string(CSV_HEADER) + LINE_END);
  file_.flush();
}

// Flushed row by row, so that a fault later in the run leaves the rows before it.
void CsvFile::write(const CsvRow& row) {
  file_.write(csvRecord(row));
  file_.flush();
}

void CsvFile::close() { file_.close(); }

}  // namespace kvalo
