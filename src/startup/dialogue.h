#pragma once
// The start-up dialogue: the banner, the questions for the data file, the
// output file and the confidence level, and the report header at the top of
// the output.

#include <ctime>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

#include "data_set.h"
#include "io/channel.h"

namespace kvalo {

class Keyboard;

/// What the dialogue hands the run driver: the settings, the data file open at
/// its start, and the output file with its header written (null when the
/// reports go to the screen, which then holds the header).
struct StartedRun {
  RunSettings settings;
  std::string dataFileName = std::string(60, ' ');  // upper case, as shown in the header
  std::unique_ptr<std::istream> dataFile;
  std::unique_ptr<OutputFile> outputFile;
  std::string dataFilePath;    // the names the two files were opened under;
  std::string outputFilePath;  // empty for the screen
  std::string timeLine;        // the header's " Time: hh:mm on DD/MM/YY" line

  /// The channel the reports go to: the output file or the console's screen.
  Channel& reports(Console& console) { return outputFile ? *outputFile : console.screen(); }
};

/// The report header's title: the program and the organisation notice, 71 characters.
inline constexpr std::string_view REPORT_TITLE =
    "Kvalo (Version 1.0)   (C) 2026 Seed and Plant Health Testing Laboratory";

/// Runs the dialogue on the console and the keyboard and opens both files.
StartedRun START(Console& console, Keyboard& keyboard);

/// The header's "Time: hh:mm on DD/MM/YY" line for the given local time.
std::string headerTimeLine(const std::tm& localTime);

}  // namespace kvalo
