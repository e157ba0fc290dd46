// The page's core is a second main: the same parse of the arguments, the same
// run and the same end in a fault as the command line's, with the
// console on strings that the page reads back, and a watcher that tells the
// page each time a data set has gone to every output.

#include "web/page_entry.h"

#include <emscripten/emscripten.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "io/channel.h"
#include "report/html_style.h"
#include "report/run_output.h"
#include "run/command_line.h"
#include "run/run.h"

namespace {

std::string standardError;
const std::string pageStyle(kvalo::PAGE_STYLE);

// The page's worker takes the bytes of each data set's part of the outputs here.
EM_JS(void, tellPageDataSetDone, (), { Module["onDataSet"](); });

int run(const kvalo::CommandLine& commandLine, std::ostream& out, std::ostream& err) {
  using Action = kvalo::CommandLine::Action;
  switch (commandLine.action) {
    case Action::UsageError:
      err << "kvalo: " << commandLine.problem << "\nTry '" << commandLine.command << " --help'.\n";
      return kvalo::EXIT_USAGE;
    case Action::Dialogue:
      // The page has no keyboard to answer questions with.
      err << "kvalo: the page runs without the dialogue: name a data file\n";
      return kvalo::EXIT_USAGE;
    case Action::Help:
      out << kvalo::usageOf(commandLine.command);
      return EXIT_SUCCESS;
    case Action::Version:
      out << kvalo::VERSION;
      return EXIT_SUCCESS;
    case Action::Table:
    case Action::Plan:
      // Tables and plans are the command line's: the page analyses data, and
      // leaving them out keeps it within its size.
      err << "kvalo: the page runs data files only, not " << commandLine.command << "\n";
      return kvalo::EXIT_USAGE;
    case Action::Run:
      break;
  }
  kvalo::Console console(out, err);
  kvalo::RunOutputs outputs;
  outputs.watch([] { tellPageDataSetDone(); });
  return kvalo::runEndingFaults(console, outputs, [&] {
    kvalo::runFromCommandLine(console, commandLine.start, commandLine.options, outputs);
  });
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int kvaloRun(int argc, const char* const* argv) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = run(kvalo::parseCommandLine(argc, argv), out, err);
  standardError = err.str();
  return status;
}

EMSCRIPTEN_KEEPALIVE const char* kvaloStandardError() { return standardError.data(); }

EMSCRIPTEN_KEEPALIVE std::size_t kvaloStandardErrorLength() { return standardError.size(); }

EMSCRIPTEN_KEEPALIVE const char* kvaloPageStyle() { return pageStyle.c_str(); }
}
