#pragma once
// `kvalo table`: every outcome of a design, analysed as a data set of its
// counts and handed to the table's outputs as it is computed, so that memory
// stays the same however many outcomes the design has.

#include <optional>
#include <string>

#include "data_set.h"
#include "report/reported.h"

namespace kvalo {

class Console;
class RunOutputs;

/// What the command line asks of a table.
struct TableRequest {
  DataSet design;  // the sizes and the samples tested at each
  EstimationMode estimationMode = EstimationMode::SeedProportion;
  double confidencePercent = 95.0;  // 0 < level < 100
  ReportingUnits units;             // per 1 of the sizes' unit unless given
  bool probableOnly = false;        // leave out the improbable outcomes
  /// The report's file, or STANDARD_STREAM; absent: standard output.
  std::optional<std::string> output;
  std::optional<std::string> csvPath, htmlPath;  // a name, or STANDARD_STREAM
};

/// Writes the table. The outputs it opens go into outputs, which the caller
/// keeps, so that a fault can still be handed to them.
void runTable(Console& console, const TableRequest& request, RunOutputs& outputs);

}  // namespace kvalo
