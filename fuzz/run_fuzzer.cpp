// Runs the whole program on arbitrary data-file bytes with fixed replies: in
// both estimation modes, with the reports in a file and on the screen. Every
// run must either complete or end in a Fault carrying a fault report; any
// other exception escapes and libFuzzer records the input as a crash.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "driver/channel.h"
#include "driver/run.h"
#include "fault.h"
#include "fuzz/checks.h"
#include "startup/keyboard.h"

namespace {

using kvalo::fuzz::require;

// The run reads its data file and writes its report under these names.
std::filesystem::path directory;
std::string dataName;
std::string reportName;

void removeDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
}

std::string contentsOf(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The run must close every file it opened, also when a fault ends it.
int openDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

void runOnce(const std::string& output, const char* level) {
  std::istringstream replies(dataName + "\n" + output + "\n" + level + "\n");
  std::ostringstream screen;
  std::ostringstream errors;
  kvalo::Console console(screen, errors);
  kvalo::Keyboard keyboard(replies);
  const bool toFile = output != "*";
  try {
    kvalo::MAIN(console, keyboard);
  } catch (const kvalo::Fault& fault) {
    kvalo::fuzz::requireFaultReport(fault);
    console.writeError(fault.lines);
    console.finish(EXIT_FAILURE);
    require(contains(errors.str(), "*** FAULT"), "a fault shows on standard error");
    return;
  }
  require(console.finish(EXIT_SUCCESS) == EXIT_SUCCESS, "a completed run ends with status 0");
  require(!contains(errors.str(), "*** FAULT"), "a completed run shows no fault");
  if (toFile) {
    require(contains(screen.str(), "Program completed, output has been sent to file"),
            "a completed run to a file says where its output went");
    const std::string report = contentsOf(reportName);
    require(report.size() >= 2 && report.compare(report.size() - 2, 2, "\r\n") == 0,
            "the report file ends with a whole line");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char name[] = "/tmp/kvalo-fuzz-XXXXXX";
  require(mkdtemp(name) != nullptr, "a directory for the run's files");
  directory = name;
  dataName = (directory / "D.DAT").string();
  reportName = (directory / "R.OUT").string();
  std::atexit(removeDirectory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream file(dataName, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    require(static_cast<bool>(file.flush()), "the data file is written");
  }
  const int descriptors = openDescriptors();
  for (const char* level : {"95", "-90"}) {
    runOnce(reportName, level);
    runOnce("*", level);
  }
  require(openDescriptors() == descriptors, "every file the run opened is closed");
  return 0;
}
