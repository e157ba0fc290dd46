#pragma once
// Where a run takes its data sets from: the classic data file or a table,
// each read one data set at a time, every value checked as it is read.

#include "data_set.h"

namespace kvalo {

/// The two forms a data file can take.
enum class DataFormat {
  Classic,  // label lines, the values in lists, the end marker
  Table     // a header row, then one row per size or one per sample
};

/// The data sets of one data file, in order.
class DataSetSource {
 public:
  virtual ~DataSetSource() = default;
  /// Fills dataSet with the next data set, checked, and returns true; returns
  /// false when the file holds no further one. A defect raises a Fault with its
  /// report; the data sets delivered before it stand.
  virtual bool read(DataSet& dataSet) = 0;
};

}  // namespace kvalo
