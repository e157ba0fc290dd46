#pragma once
// The command line: `kvalo [OPTIONS] DATAFILE` runs without the dialogue,
// `kvalo` alone (or with the options that work in both forms) runs the
// dialogue. A usage error is named in one line.

#include <string>
#include <string_view>

#include "run/run.h"
#include "startup/start.h"

namespace kvalo {

/// What the command line asks for.
struct CommandLine {
  enum class Action { Dialogue, Run, Help, Version, UsageError };
  Action action = Action::Dialogue;
  CommandLineStart start;  // Run: the data file, the output, the level and the mode
  RunOptions options;      // Dialogue and Run: what is written beside the report
  std::string problem;     // UsageError: what is wrong, in one line
};

/// Reads the arguments (argv[0] is the program's name) without touching a file.
CommandLine parseCommandLine(int argc, const char* const* argv);

/// The text of --help.
extern const std::string_view USAGE;

/// The text of --version.
extern const std::string_view VERSION;

}  // namespace kvalo
