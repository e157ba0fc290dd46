#pragma once
// The summary of results at the end of a run: for every data set, in the
// order read, the first ten characters of its label, the estimate and the
// two confidence limits, as the data-set reports gave them.

#include "data_set.h"
#include "report/summary_store.h"

namespace kvalo {

class Channel;

/// Estimate of a data set without positives: its estimate is 0.
constexpr double ZERO_ESTIMATE_MARK = -1.0;
/// Estimate of a data set whose every sample was positive: its estimate is infinite.
constexpr double INFINITE_ESTIMATE_MARK = -2.0;

/// Writes the heading, the column heads, one row per data set and the closing
/// rule; trimming faults go to faultChannel.
void writeSummary(Channel& out, Channel& faultChannel, EstimationMode mode, SummaryStore& rows);

}  // namespace kvalo
