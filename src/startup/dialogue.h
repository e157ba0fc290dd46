#pragma once
// The start-up dialogue: the banner, the questions for the data file, the
// output file and the confidence level, and the report header at the top of
// the output.

#include <string_view>

#include "io/channel.h"
#include "startup/start.h"

namespace kvalo {

class Keyboard;

/// Runs the dialogue on the console and the keyboard and opens both files.
StartedRun START(Console& console, Keyboard& keyboard);

/// Reads a level as the dialogue does: one number in free form, blanks around
/// it allowed (an integer, a decimal or an exponent form); false for anything else.
bool readNumber(std::string_view reply, double& number);

}  // namespace kvalo
