#pragma once
// The run driver: the start-up dialogue, one report per data set, the summary.

#include <optional>
#include <string>

namespace kvalo {

class Console;
class Keyboard;

/// Runs the whole program once, the results also as CSV when a csvPath is given;
/// a fault ends it by raising a Fault.
void MAIN(Console& console, Keyboard& keyboard,
          const std::optional<std::string>& csvPath = std::nullopt);

}  // namespace kvalo
