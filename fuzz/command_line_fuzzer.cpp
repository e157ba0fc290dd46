// Feeds arbitrary argument lists (the input split at NUL bytes) to the
// command-line parser. It must name one action and never throw; a usage
// error is one line that shows no control character; and no file is named
// after an option: a path of the result that begins with "-" (other than
// "-" itself) came attached to its option ("--csv=-x", "-o-x"), and the data
// file only after "--". Where every name is a plain one, the run is made in
// a scratch folder that holds d.dat: every file it leaves there is one the
// result names, none is an option that stood as an argument of its own.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fault.h"
#include "fuzz/checks.h"
#include "io/channel.h"
#include "report/run_output.h"
#include "run/command_line.h"
#include "run/run.h"
#include "startup/start.h"

namespace {

using kvalo::fuzz::require;
namespace fs = std::filesystem;

fs::path directory;
const std::string DATA_FILE = "d.dat";
const std::string DATA = "Lot 1\n2\n1 10\n1 4\n5 5\n:\n";

void removeDirectory() {
  std::error_code ignored;
  fs::remove_all(directory, ignored);
}

std::vector<std::string> argumentsOf(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments = {"kvalo"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != 0) {
      current += static_cast<char>(data[i]);
      continue;
    }
    arguments.push_back(current);
    current.clear();
  }
  if (size > 0) arguments.push_back(current);
  return arguments;
}

bool startsWithDash(const std::string& text) { return !text.empty() && text[0] == '-'; }

// A name that came from the arguments as an option's value, never as an option.
void requireFromAValue(const std::string& path, const std::vector<std::string>& arguments) {
  require(!path.empty(), "no empty name");
  if (!startsWithDash(path) || path == kvalo::STANDARD_STREAM) return;
  for (const std::string& argument : arguments)
    if (argument != path && startsWithDash(argument) && argument.ends_with(path)) return;
  require(false, "a name that begins with - came attached to its option");
}

// A name the run may make in the scratch folder: no folder, no stream.
bool isPlain(const std::string& name) {
  return !name.empty() && name.size() < 100 && name != "." && name != ".." &&
         name != kvalo::STANDARD_STREAM && name.find('/') == std::string::npos;
}

void runInTheScratchFolder(const kvalo::CommandLine& commandLine,
                           const std::vector<std::string>& arguments) {
  const kvalo::CommandLineStart& start = commandLine.start;
  std::set<std::string> named;
  for (const std::optional<std::string>& path :
       {start.output, commandLine.options.csvPath, commandLine.options.htmlPath})
    if (path) named.insert(*path);
  if (!start.output) named.insert(kvalo::defaultOutputName(start.dataFile));
  if (!isPlain(start.dataFile)) return;
  for (const std::string& name : named)
    if (!isPlain(name)) return;

  // Only for the run, so that libFuzzer's own relative paths keep their meaning.
  const fs::path before = fs::current_path();
  fs::current_path(directory);
  std::ostringstream out;
  std::ostringstream err;
  kvalo::Console console(out, err);
  try {
    kvalo::RunOutputs outputs;
    kvalo::runFromCommandLine(console, start, commandLine.options, outputs);
  } catch (const kvalo::Fault& fault) {
    kvalo::fuzz::requireFaultReport(fault);
  }
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name == DATA_FILE) continue;
    require(named.contains(name), "every file the run made is one the command line names");
    requireFromAValue(name, arguments);  // none is named after an option
    fs::remove_all(entry.path());
  }
  std::ifstream data(DATA_FILE, std::ios::binary);
  require(std::string(std::istreambuf_iterator<char>(data), {}) == DATA, "the data file is kept");
  fs::current_path(before);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  char name[] = "/tmp/kvalo-fuzz-command-line-XXXXXX";
  require(mkdtemp(name) != nullptr, "a directory for the run's files");
  directory = name;
  std::ofstream(directory / DATA_FILE, std::ios::binary) << DATA;
  std::atexit(removeDirectory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> arguments = argumentsOf(data, size);
  std::vector<const char*> argv;
  argv.reserve(arguments.size());
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  const kvalo::CommandLine commandLine =
      kvalo::parseCommandLine(static_cast<int>(argv.size()), argv.data());
  using Action = kvalo::CommandLine::Action;
  if (commandLine.action == Action::UsageError) {
    require(!commandLine.problem.empty(), "a usage error names its problem");
    for (const char c : commandLine.problem)
      require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F,
              "a usage error shows no control character");
    return 0;
  }
  if (commandLine.action != Action::Run && commandLine.action != Action::Dialogue) return 0;
  for (const std::optional<std::string>& path :
       {commandLine.start.output, commandLine.options.csvPath, commandLine.options.htmlPath})
    if (path) requireFromAValue(*path, arguments);
  if (commandLine.action == Action::Dialogue) return 0;
  const std::string& dataFile = commandLine.start.dataFile;
  if (startsWithDash(dataFile) && dataFile != kvalo::STANDARD_STREAM) {
    const auto end = std::find(arguments.begin(), arguments.end(), "--");
    require(
        end != arguments.end() && std::find(end + 1, arguments.end(), dataFile) != arguments.end(),
        "a data file that begins with - stands after --");
  }
  runInTheScratchFolder(commandLine, arguments);
  return 0;
}
