#pragma once
// The run driver: the start-up dialogue, one report per data set, the summary.

#include <optional>
#include <string>

namespace kvalo {

class Console;
class Keyboard;

/// What a run writes beside the classic report.
struct RunOptions {
  std::optional<std::string> csvPath;   // the results also as CSV
  bool extended = false;                // extra lines in each report block
  std::optional<std::string> htmlPath;  // the results also as an HTML page
};

/// Runs the whole program once; a fault ends it by raising a Fault.
void MAIN(Console& console, Keyboard& keyboard, const RunOptions& options = {});

}  // namespace kvalo
