#pragma once
// For tests: a data set written as its rows.

#include <initializer_list>

#include "data_set.h"

namespace kvalo {

/// One row of a data set: the size, the number positive, the number tested.
struct SizeRow {
  double x;
  int r, n;
};

/// The data set of the rows, in order, its label blank.
inline DataSet dataSetOf(std::initializer_list<SizeRow> rows) {
  DataSet d;
  for (const SizeRow& row : rows) {
    d.sampleSize[d.sizeCount] = row.x;
    d.positive[d.sizeCount] = row.r;
    d.tested[d.sizeCount] = row.n;
    ++d.sizeCount;
  }
  return d;
}

}  // namespace kvalo
