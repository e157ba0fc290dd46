#pragma once
// Data sets for the estimation tests, written row by row.

#include <initializer_list>

#include "data_set.h"

namespace kvalo::testing_rows {

/// One row of a data set: its size, its positives and its samples tested.
struct Row {
  double x;
  int r, n;
};

/// The data set of the rows, in order.
inline DataSet dataSetOf(std::initializer_list<Row> rows) {
  DataSet d;
  for (const Row& row : rows) {
    d.sampleSize[d.sizeCount] = row.x;
    d.positive[d.sizeCount] = row.r;
    d.tested[d.sizeCount] = row.n;
    ++d.sizeCount;
  }
  return d;
}

}  // namespace kvalo::testing_rows
