#pragma once
// `kvalo plan`: how many samples to test, as a small report and as CSV.

#include <optional>
#include <string>

#include "estimation/planning.h"

namespace kvalo {

class Console;

/// What the command line asks of a plan.
struct PlanOrder {
  PlanRequest request;
  /// The report's file, or STANDARD_STREAM; absent: standard output.
  std::optional<std::string> output;
  std::optional<std::string> csvPath;  // a name, or STANDARD_STREAM
};

/// Computes the plan and writes its report and CSV file. A file that cannot
/// be written raises its fault.
void runPlan(Console& console, const PlanOrder& order);

}  // namespace kvalo
