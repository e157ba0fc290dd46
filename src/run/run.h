#pragma once
// The run driver: the start-up dialogue, one report per data set, the summary.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "startup/start.h"

namespace kvalo {

class Console;
class Keyboard;
class HtmlPage;

/// What a run writes beside the classic report. A path of STANDARD_STREAM
/// is standard output.
struct RunOptions {
  std::optional<std::string> csvPath;   // the results also as CSV
  bool extended = false;                // extra lines in each report block
  std::optional<std::string> htmlPath;  // the results also as an HTML page
};

/// The outputs that a fault must still end with its text. MAIN opens them
/// here; main, which alone catches the fault, hands them its lines once MAIN
/// has unwound. Outputs left open without that end with a note that the run
/// stopped early.
class RunOutputs {
 public:
  RunOutputs();
  ~RunOutputs();
  RunOutputs(const RunOutputs&) = delete;
  RunOutputs& operator=(const RunOutputs&) = delete;

  /// Ends each output still open with the fault's lines; returns the lines of
  /// a further fault when one could not be written. Never raises.
  std::vector<std::string> endWithFault(const std::vector<std::string>& faultLines) noexcept;

  std::unique_ptr<HtmlPage> html;
  std::string htmlPath;
};

/// Runs the whole program once, the dialogue first; a fault ends it by
/// raising a Fault.
void MAIN(Console& console, Keyboard& keyboard, const RunOptions& options, RunOutputs& outputs);

/// Runs once with the settings of the command line, without the dialogue and
/// without a pause: nothing on standard output but what is sent there.
void MAIN(Console& console, const CommandLineStart& start, const RunOptions& options,
          RunOutputs& outputs);

/// The same two with outputs of their own, which a fault ends without its text.
void MAIN(Console& console, Keyboard& keyboard, const RunOptions& options = {});
void MAIN(Console& console, const CommandLineStart& start, const RunOptions& options = {});

}  // namespace kvalo
