#pragma once
// The summary of results at the end of a run: for every data set, in the
// order read, the first ten characters of its label, the estimate and the
// two confidence limits, as the data-set reports gave them.

#include <optional>
#include <string_view>

#include "data_set.h"
#include "report/reported.h"
#include "report/summary_store.h"

namespace kvalo {

class Channel;
class LineSink;

struct Shown;

/// The summary row of a data set: the first characters of its label and the
/// report's figures on the mode's scale.
SummaryEntry summaryEntryOf(std::string_view label, const Shown& shown);

/// The summary row of a data set in reported units: the reported figure (the
/// bound of a censored result) and the limits that exist.
SummaryEntry summaryEntryOf(std::string_view label, EstimateCase estimateCase,
                            const Reported& reported);

/// Writes the heading, the column heads, one row per data set and the closing
/// rule; trimming faults go to faultSink. With reporting units, the heading
/// names them and the rows, which then hold reported figures, give each to
/// the units' digits, a censored result with its sign.
void writeSummary(Channel& out, LineSink& faultSink, EstimationMode mode, SummaryStore& rows,
                  const std::optional<ReportingUnits>& reporting = std::nullopt);

}  // namespace kvalo
