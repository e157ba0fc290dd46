#pragma once
// The start-up dialogue: the banner, the questions for the data file, the
// output file and the confidence level, and the report header at the top of
// the output.

#include "io/channel.h"
#include "startup/start.h"

namespace kvalo {

class Keyboard;

/// Runs the dialogue on the console and the keyboard and opens both files
/// (the classic START).
StartedRun startWithDialogue(Console& console, Keyboard& keyboard);

}  // namespace kvalo
