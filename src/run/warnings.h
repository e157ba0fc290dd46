#pragma once
// The command line's warnings: a run that completes, but whose level or data
// look like a slip the report would not show, such as a dilution series run
// as seed lots. Each warning is one line, given to a sink that writes it
// (standard error) or drops it (the dialogue, whose texts stay as they are).

#include <optional>
#include <string>

#include "data_set.h"

namespace kvalo {

class LineSink;

/// The warning for a level of 1 or below: a fraction typed where a percent is
/// meant ("the level is a percentage (0.95 means 0.95 %): did you mean 95?").
std::optional<std::string> levelWarning(double confidencePercent);

/// The warning for a data set of a seed-proportion run with a size that is not
/// a whole number of seeds. A size counts as whole when the seed column's own
/// rounding (0.1 added, then truncated) does not lower it: 5 and 4.9999 are 5
/// seeds, 4.5 and 0.1 are not whole. number counts the data sets from 1 and
/// names one whose label starts with ten blanks.
std::optional<std::string> sizesWarning(const DataSet& dataSet, int number, EstimationMode mode);

/// The warning for a data file that holds no data set.
extern const char* const NO_DATA_SET_WARNING;

/// The warnings of one run, each given once: the level at the start, the
/// sizes at the first data set that has such a size, no data set at the end.
class RunWarnings {
 public:
  RunWarnings(LineSink& sink, EstimationMode mode) : sink_(sink), mode_(mode) {}
  /// Before the first data set.
  void checkLevel(double confidencePercent);
  /// Before the data set's reports, so that the warning comes before their trimming faults.
  void checkDataSet(const DataSet& dataSet);
  /// After the last data set.
  void checkEnd();

 private:
  LineSink& sink_;
  EstimationMode mode_;
  int dataSets_ = 0;
  bool sizesWarned_ = false;
};

}  // namespace kvalo
