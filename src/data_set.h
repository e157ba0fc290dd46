#pragma once
// The records shared by the reader, the estimation routines, the outputs and the driver.

#include <optional>
#include <string>
#include <string_view>

namespace kvalo {

/// Most sample sizes one data set can hold.
constexpr int MAX_SIZES = 50;
/// Length of a data set's label text; the reader fills the first LABEL_READ_LENGTH.
constexpr int LABEL_LENGTH = 80;
constexpr int LABEL_READ_LENGTH = 79;

/// A data set's own test, where its data file gives one (a table's
/// sensitivity and specificity columns), for the imperfect-test model to take
/// up; absent, the run's test holds.
struct TestAccuracy {
  std::optional<double> sensitivity;  // 0 < value <= 1
  std::optional<double> specificity;  // 0 < value <= 1
};

/// One data set as read: rows 0 ... sizeCount-1 of the three arrays are used.
struct DataSet {
  std::string label = std::string(LABEL_LENGTH, ' ');  // blank padded, always 80
  int sizeCount = 0;                                   // K
  double sampleSize[MAX_SIZES] = {};                   // x, > 0
  int positive[MAX_SIZES] = {};                        // r, 0 <= r <= n
  int tested[MAX_SIZES] = {};                          // n, > 0
  /// The whole label where the data file holds more than `label` keeps (a
  /// table's label cell, without its trailing blanks); empty for a classic
  /// data file, whose label is `label`.
  std::string wholeLabel;
  TestAccuracy test;  // a table's own test; absent for a classic data file
};

/// The label as the CSV file and the HTML page show it: whole (its trailing
/// blanks are theirs to drop).
inline std::string_view wholeLabelOf(const DataSet& dataSet) {
  return dataSet.wholeLabel.empty() ? std::string_view(dataSet.label) : dataSet.wholeLabel;
}

/// The test every sample goes through: a sample holding at least one unit is
/// positive with probability `sensitivity`, a sample holding none negative
/// with probability `specificity`. The default is the perfect test.
struct Assay {
  double sensitivity = 1;  // 0 < SE <= 1
  double specificity = 1;  // 0 < SP <= 1
};

/// Whether the test never errs, the model of the classic computation.
inline bool isPerfect(const Assay& assay) {
  return assay.sensitivity == 1 && assay.specificity == 1;
}

/// The test a data set was measured with: its own sensitivity and specificity
/// where its data file gives them (a table's columns), else the run's.
inline Assay assayOf(const DataSet& dataSet, const Assay& runAssay) {
  return {dataSet.test.sensitivity.value_or(runAssay.sensitivity),
          dataSet.test.specificity.value_or(runAssay.specificity)};
}

/// What the report states: the density itself, or the proportion of infected seeds.
enum class EstimationMode { SeedProportion, Density };

/// Which form a data set's estimate takes.
enum class EstimateCase { Normal, ZeroEstimate, InfiniteEstimate };

/// The settings the start-up dialogue fixes for the whole run.
struct RunSettings {
  bool reportToScreen = true;
  double confidencePercent = 95.0;
  EstimationMode estimationMode = EstimationMode::SeedProportion;
  std::string outputFileName = std::string(60, ' ');  // upper case, blank padded
};

}  // namespace kvalo
