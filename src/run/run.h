#pragma once
// The run driver (the classic _MAIN): the start, one analysis per data set
// handed to every output, the end of the outputs.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "estimation/interval_methods.h"
#include "reader/data_set_source.h"
#include "report/reported.h"
#include "startup/start.h"

namespace kvalo {

class Console;
class Keyboard;
class RunOutputs;

/// What a run writes beside the classic report, and the test its samples
/// went through. A path of STANDARD_STREAM is standard output.
struct RunOptions {
  std::optional<std::string> csvPath;   // the results also as CSV
  bool extended = false;                // extra lines in each report block
  std::optional<std::string> htmlPath;  // the results also as an HTML page
  std::optional<DataFormat> format;     // absent: the data file's name decides
  /// Results in the lab's units (--per, --unit, --dilution, --digits): any of
  /// them adds the reported result to the report.
  std::optional<ReportingUnits> reporting;
  std::vector<IntervalMethod> intervals;  // further limits, in the order asked
  /// The run's test; a data set's own test, where it names one, takes its
  /// place (assayOf). Anything not perfect is analysed by the imperfect-test model.
  Assay assay;
};

/// Runs the whole program once, the dialogue first. The outputs it opens go
/// into outputs, which the caller keeps, so that a fault, which ends the run
/// by raising a Fault, can still be handed to them.
void runWithDialogue(Console& console, Keyboard& keyboard, const RunOptions& options,
                     RunOutputs& outputs);

/// The exit status after a usage error.
constexpr int EXIT_USAGE = 2;

/// Runs `run` and ends it as the program does: a fault it raises (an
/// exhausted memory or another error as a fault too) goes to standard error,
/// then the outputs still open end with it, and what they could not write
/// follows; a usage error found on the way is named in one line. Returns the
/// exit status: 0, 1 after a fault, EXIT_USAGE after a usage error.
int runEndingFaults(Console& console, RunOutputs& outputs, const std::function<void()>& run);

/// Runs once with the settings of the command line, without the dialogue and
/// without a pause: nothing on standard output but what is sent there.
void runFromCommandLine(Console& console, const CommandLineStart& start, const RunOptions& options,
                        RunOutputs& outputs);

}  // namespace kvalo
