// Kvalo: the command line, the run, the one catch of a fault, the exit status.

#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "fault.h"
#include "io/channel.h"
#include "io/keyboard.h"
#include "io/platform.h"
#include "report/run_output.h"
#include "run/command_line.h"
#include "run/run.h"

namespace {

constexpr int EXIT_USAGE = 2;

int show(std::string_view text) {
  std::cout << text << std::flush;
  if (std::cout) return EXIT_SUCCESS;
  std::cerr << "kvalo: cannot write standard output\n";
  return EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
  kvalo::useBinaryStandardStreams();
  const kvalo::CommandLine commandLine = kvalo::parseCommandLine(argc, argv);
  using Action = kvalo::CommandLine::Action;
  switch (commandLine.action) {
    case Action::Help:
      return show(kvalo::usageOf(commandLine.command));
    case Action::Version:
      return show(kvalo::VERSION);
    case Action::UsageError:
      std::cerr << "kvalo: " << commandLine.problem << "\nTry '" << commandLine.command
                << " --help'.\n"
                << std::flush;
      return EXIT_USAGE;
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
  const auto fail = [&](const std::vector<std::string>& lines) {
    console.writeError(lines);
    console.writeError(outputs.endWithFault(lines));
    return console.finish(EXIT_FAILURE);
  };
  try {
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
  } catch (const kvalo::UsageError& error) {
    console.writeUsageError(error.problem);
    return console.finish(EXIT_USAGE);
  } catch (const kvalo::Fault& fault) {
    return fail(fault.lines);
  } catch (const std::bad_alloc&) {
    return fail({" *** FAULT - out of memory ***"});
  } catch (const std::exception& error) {
    return fail({std::string(" *** FAULT - ") + error.what() + " ***"});
  }
  return console.finish(EXIT_SUCCESS);
}
