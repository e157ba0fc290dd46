#pragma once
// Censored results as the published MPN tables give them. A data set without
// a positive sample has an estimate of 0, one without a negative sample an
// infinite one; neither is a figure a lab can report. The tables report
// instead "less than" (or "more than") the estimate of the nearest outcome
// that has one: the same data set with one more positive (or one more
// negative) sample in its smallest size. With three tubes at 0.1, 0.01 and
// 0.001 g, 0-0-0 is "< 3.0" per g, the estimate of 0-0-1, and 3-3-3 is
// "> 1100", that of 3-3-2.

#include <optional>

#include "data_set.h"
#include "estimation/analysis.h"

namespace kvalo {

/// Which way a reported result is censored: not, below its bound (no sample
/// positive) or above it (every sample positive).
enum class Censoring { None, Below, Above };

/// The censoring of a data set's result, from its case.
Censoring censoringOf(EstimateCase estimateCase);

/// The outcome the bound is taken from: the data set with one of its samples
/// of the smallest size (the first such row) turned positive without
/// positives, or turned negative without negatives; the data set itself when
/// its case is Normal.
DataSet censoringNeighbour(const DataSet& dataSet, EstimateCase estimateCase);

/// The bound of a censored result in lambda units: the accurate estimate of
/// the censoring neighbour, under the data set's test (its estimate alone:
/// the bound needs none of its other figures). Absent for a Normal
/// case, and where the neighbour has no finite estimate either (a data set
/// of a single sample; under an imperfect test, one whose neighbour's
/// fractions still lie beyond the test's rates).
std::optional<double> censoringBound(const DataSet& dataSet, EstimateCase estimateCase,
                                     const Assay& assay = {});

}  // namespace kvalo
