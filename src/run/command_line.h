#pragma once
// The command line: `kvalo [OPTIONS] DATAFILE` runs without the dialogue,
// `kvalo` alone (or with the options that work in both forms) runs the
// dialogue, and the subcommands `kvalo table` and `kvalo plan`, named first,
// work before the test. A usage error is named in one line.

#include <string>
#include <string_view>

#include "run/plan.h"
#include "run/run.h"
#include "run/table.h"
#include "startup/start.h"

namespace kvalo {

/// The commands whose help a usage error points to.
constexpr std::string_view MAIN_COMMAND = "kvalo";
constexpr std::string_view TABLE_COMMAND = "kvalo table";
constexpr std::string_view PLAN_COMMAND = "kvalo plan";

/// What the command line asks for.
struct CommandLine {
  enum class Action { Dialogue, Run, Table, Plan, Help, Version, UsageError };
  Action action = Action::Dialogue;
  /// The command given: Help shows its text, a UsageError points to its help.
  std::string_view command = MAIN_COMMAND;
  CommandLineStart start;  // Run: the data file, the output, the level and the mode
  RunOptions options;      // Dialogue and Run: what is written beside the report
  TableRequest table;      // Table: the design and the table's outputs
  PlanOrder plan;          // Plan: what to plan and its outputs
  std::string problem;     // UsageError: what is wrong, in one line
};

/// Reads the arguments (argv[0] is the program's name) without touching a file.
CommandLine parseCommandLine(int argc, const char* const* argv);

/// The text of --help.
extern const std::string_view USAGE;

/// The texts of `kvalo table --help` and `kvalo plan --help`.
extern const std::string_view TABLE_USAGE;
extern const std::string_view PLAN_USAGE;

/// The --help text of a command.
std::string_view usageOf(std::string_view command);

/// The text of --version.
extern const std::string_view VERSION;

}  // namespace kvalo
