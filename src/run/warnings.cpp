#include "run/warnings.h"

#include <charconv>
#include <string_view>

#include "estimation/analysis.h"
#include "report/report.h"
#include "text/field_editing.h"
#include "text/float_chars.h"
#include "text/text.h"

namespace kvalo {

namespace {

// A level of at most 1 percent is far more often a fraction (0.95) than meant.
constexpr double LARGEST_FRACTION_LIKE_LEVEL = 1;
constexpr double PERCENT_PER_FRACTION = 100;
constexpr double USUAL_LEVEL = 95;
// As many digits as a typed level has, so that 0.999 suggests 99.9, not 99.89999999999999.
constexpr int SUGGESTION_DIGITS = 15;
constexpr std::size_t NUMBER_CHARACTERS = 32;
// The summary names a data set by the first ten characters of its label.
constexpr std::size_t NAME_LENGTH = 10;

// The shortest text that reads back to the same double, or the value to `digits` digits.
std::string numberText(double value, int digits = 0) {
  char text[NUMBER_CHARACTERS];
  const auto result =
      digits > 0 ? floatToChars(text, text + sizeof text, value, std::chars_format::general, digits)
                 : floatToChars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

bool isWholeNumberOfSeeds(double size) { return static_cast<double>(seedCount(size)) >= size; }

std::string nameOf(const DataSet& dataSet, int number) {
  const std::string_view head = std::string_view(dataSet.label).substr(0, NAME_LENGTH);
  const std::size_t first = head.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::to_string(number);
  return std::string(withoutTrailingBlanks(head.substr(first)));
}

}  // namespace

const char* const NO_DATA_SET_WARNING = "the data file holds no data set";

std::optional<std::string> levelWarning(double confidencePercent) {
  if (!(confidencePercent <= LARGEST_FRACTION_LIKE_LEVEL)) return std::nullopt;
  const double percent = confidencePercent * PERCENT_PER_FRACTION;
  const double suggestion = isLevelInRange(percent) ? percent : USUAL_LEVEL;
  const std::string level = numberText(confidencePercent);
  return "the level is a percentage (" + level + " means " + level + " %): did you mean " +
         numberText(suggestion, SUGGESTION_DIGITS) + "?";
}

std::optional<std::string> sizesWarning(const DataSet& dataSet, int number, EstimationMode mode) {
  if (mode != EstimationMode::SeedProportion) return std::nullopt;
  for (int i = 0; i < dataSet.sizeCount; ++i)
    if (!isWholeNumberOfSeeds(dataSet.sampleSize[i]))
      return "sizes are not whole numbers of seeds (" + numberText(dataSet.sampleSize[i]) +
             " in data set " + nameOf(dataSet, number) + "): did you mean --density?";
  return std::nullopt;
}

void RunWarnings::checkLevel(double confidencePercent) {
  if (const std::optional<std::string> warning = levelWarning(confidencePercent))
    sink_.takeLine(*warning);
}

void RunWarnings::checkDataSet(const DataSet& dataSet) {
  ++dataSets_;
  if (sizesWarned_) return;
  if (const std::optional<std::string> warning = sizesWarning(dataSet, dataSets_, mode_)) {
    sink_.takeLine(*warning);
    sizesWarned_ = true;
  }
}

void RunWarnings::checkEnd() {
  if (dataSets_ == 0) sink_.takeLine(NO_DATA_SET_WARNING);
}

}  // namespace kvalo
