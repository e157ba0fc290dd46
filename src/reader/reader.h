#pragma once
// The data-set reader: takes the data sets of the data file one at a time,
// checks every value as it is read and ends the run with a fault report at the
// first defect, in file order.

#include <istream>
#include <string>

#include "data_set.h"
#include "reader/data_set_source.h"
#include "reader/scanner.h"
#include "text/field_editing.h"

namespace kvalo {

/// Length of the text in which composed fault-report lines are built.
constexpr int MESSAGE_BUFFER_LENGTH = 79;

/// Reads data sets from a data file that is already open; owns the scanner
/// state between calls.
class Reader : public DataSetSource {
 public:
  /// Reads from dataFile, which must stay open while the reader is used.
  /// Text past column 300 of a value line, which is not read, is told once
  /// to warnings when given.
  explicit Reader(std::istream& dataFile, LineSink* warnings = nullptr);

  /// Fills dataSet with the next data set, checked, and returns true; returns
  /// false when the file holds no further one (the classic READ's end-of-data
  /// flag). A defect raises a Fault with its report.
  bool read(DataSet& dataSet) override;

 private:
  DataFile dataFile_;
  ScannerState scanner_;
  std::string messageBuffer_ = std::string(MESSAGE_BUFFER_LENGTH, ' ');
};

}  // namespace kvalo
