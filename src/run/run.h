#pragma once
// The run driver: the start-up dialogue, one report per data set, the summary.

#include <optional>
#include <string>

#include "startup/start.h"

namespace kvalo {

class Console;
class Keyboard;

/// What a run writes beside the classic report. A path of STANDARD_STREAM
/// is standard output.
struct RunOptions {
  std::optional<std::string> csvPath;   // the results also as CSV
  bool extended = false;                // extra lines in each report block
  std::optional<std::string> htmlPath;  // the results also as an HTML page
};

/// Runs the whole program once, the dialogue first; a fault ends it by
/// raising a Fault.
void MAIN(Console& console, Keyboard& keyboard, const RunOptions& options = {});

/// Runs once with the settings of the command line, without the dialogue and
/// without a pause: nothing on standard output but what is sent there.
void MAIN(Console& console, const CommandLineStart& start, const RunOptions& options = {});

}  // namespace kvalo
