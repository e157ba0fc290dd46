#pragma once
// The start-up dialogue: the banner and the questions for the data file, the
// output file and the confidence level.

#include "io/channel.h"
#include "startup/start.h"

namespace kvalo {

class Keyboard;

/// Runs the dialogue on the console and the keyboard and opens the data file
/// (the classic START); the report file is opened, and the header written,
/// with the run's other outputs (beginReports).
StartedRun startWithDialogue(Console& console, Keyboard& keyboard);

}  // namespace kvalo
