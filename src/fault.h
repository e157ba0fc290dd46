#pragma once
// A fault ends the run. The routine that meets it hands its message lines to
// raiseFault; they travel up to main, which writes them on standard error in the
// console line convention and ends with exit status 1. Open files close as
// their owners unwind. Only the run's end (runEndingFaults, for main and the
// page), tests and fuzzers catch a Fault.

#include <string>
#include <utility>
#include <vector>

namespace kvalo {

/// The console lines of a fault, each beginning with its control column.
struct Fault {
  std::vector<std::string> lines;
};

/// Ends the run with the given console lines.
[[noreturn]] void raiseFault(std::vector<std::string> lines);

/// A usage error found once the run has begun, where the command line could
/// not see it (an option the mode chosen in the dialogue cannot take): the run's end
/// names it in one line, as the command line's own, and the exit status is 2.
struct UsageError {
  std::string problem;
};

/// Ends the run with a usage error.
[[noreturn]] void raiseUsageError(std::string problem);

}  // namespace kvalo
