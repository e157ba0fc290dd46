// Kvalo: the command line, the run ended as a fault ends it, the exit status.

#include <cstdlib>
#include <iostream>
#include <string_view>

#include "io/channel.h"
#include "io/keyboard.h"
#include "io/platform.h"
#include "report/run_output.h"
#include "run/command_line.h"
#include "run/run.h"

namespace {

int show(std::string_view text) {
  std::cout << text << std::flush;
  if (std::cout) return EXIT_SUCCESS;
  std::cerr << "kvalo: cannot write standard output\n";
  return EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
  kvalo::useBinaryStandardStreams();
  // Before any file is opened, so that none takes a closed stream's place.
  kvalo::guardStandardStreams();
  const kvalo::CommandLine commandLine = kvalo::parseCommandLine(argc, argv);
  using Action = kvalo::CommandLine::Action;
  // The questions, the help and the version need standard output: closed,
  // their first line fails as it always did. A run from the command line
  // needs it only for "-", which says so itself.
  if (commandLine.action != Action::Run &&
      kvalo::wasClosedAtStart(kvalo::STANDARD_OUTPUT_DESCRIPTOR))
    std::cout.setstate(std::ios::badbit);
  switch (commandLine.action) {
    case Action::Help:
      return show(kvalo::usageOf(commandLine.command));
    case Action::Version:
      return show(kvalo::VERSION);
    case Action::UsageError:
      std::cerr << "kvalo: " << commandLine.problem << "\nTry '" << commandLine.command
                << " --help'.\n"
                << std::flush;
      return kvalo::EXIT_USAGE;
    case Action::Dialogue:
    case Action::Run:
    case Action::Table:
    case Action::Plan:
      break;
  }

  kvalo::Console console(std::cout, std::cerr);
  console.setTerminal(kvalo::isTerminal(kvalo::STANDARD_OUTPUT_DESCRIPTOR));
  kvalo::Keyboard keyboard(kvalo::STANDARD_INPUT_DESCRIPTOR, &std::cout);
  // Outlives the run, so that an output still open when a fault ends it can
  // show the fault's text.
  kvalo::RunOutputs outputs;
  return kvalo::runEndingFaults(console, outputs, [&] {
    switch (commandLine.action) {
      case Action::Run:
        kvalo::runFromCommandLine(console, commandLine.start, commandLine.options, outputs);
        break;
      case Action::Table:
        kvalo::runTable(console, commandLine.table, outputs);
        break;
      case Action::Plan:
        kvalo::runPlan(console, commandLine.plan);
        break;
      default:
        kvalo::runWithDialogue(console, keyboard, commandLine.options, outputs);
    }
  });
}
