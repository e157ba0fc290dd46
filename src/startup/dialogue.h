#pragma once
// The start-up dialogue: the banner and the questions for the data file, the
// output file and the confidence level.

#include <optional>
#include <string>

#include "io/channel.h"
#include "startup/start.h"

namespace kvalo {

class Keyboard;

/// Runs the dialogue on the console and the keyboard and opens the data file
/// (the classic START); the report file is opened, and the header written,
/// with the run's other outputs (beginReports). densityOnly names an option
/// given with the command line that needs density mode: a level that chooses
/// the seed proportion then raises the usage error "OPTION needs density
/// mode: give a negative level", before any output file is touched.
StartedRun startWithDialogue(Console& console, Keyboard& keyboard,
                             const std::optional<std::string>& densityOnly = std::nullopt);

}  // namespace kvalo
