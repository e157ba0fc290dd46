#pragma once
// The start of a run, by the dialogue or from the command line: the data file
// found by its name's rules, the report file's default name, the checks that
// keep the report from overwriting the data, and the report header. Both
// forms open their files here, so a name means the same file in either.

#include <ctime>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "data_set.h"
#include "io/channel.h"
#include "reader/data_set_source.h"

namespace kvalo {

/// The report header's title: the program and the organisation notice, 71 characters.
inline constexpr std::string_view REPORT_TITLE =
    "Kvalo (Version 1.0)   (C) 2026 Seed and Plant Health Testing Laboratory";

/// The name that stands for standard input or standard output.
constexpr std::string_view STANDARD_STREAM = "-";

/// How a data file read from standard input is named where a name is shown as typed.
constexpr std::string_view STANDARD_INPUT_NAME = "standard input";

/// What a start hands the run driver: the settings, the data file open at its
/// start, and the output file with its header written (null when the reports
/// go to the console, which then holds the header).
struct StartedRun {
  RunSettings settings;
  std::string dataFileName = std::string(60, ' ');  // upper case, as shown in the header
  std::string dataFileTyped;  // as typed, with the extension that found it: a name that exists
  std::unique_ptr<std::istream> dataFile;
  std::unique_ptr<OutputFile> outputFile;
  std::string dataFilePath;    // names under which the two files can be found
  std::string outputFilePath;  // again; empty for the screen
  bool dialogue = true;        // false: no pause, no completion message, plain standard output
  std::string timeLine;        // the header's " Time: hh:mm on DD/MM/YY" line

  /// The channel the reports go to: the output file, the screen in the
  /// dialogue, or standard output as plain lines from the command line.
  Channel& reports(Console& console) const {
    if (outputFile) return *outputFile;
    return dialogue ? console.screen() : console.output();
  }
};

/// A data-file name as typed and the file found under it.
struct DataFileName {
  std::string typed;  // with extension: the name shown in the header
  std::string path;   // the name the file is opened under
  bool standardInput = false;
};

/// The data file a name stands for: the name itself when it has an
/// extension, else NAME.DAT or, failing that, NAME.dat; none when no readable
/// regular file is found.
std::optional<DataFileName> findDataFile(const std::string& typed);

/// The form of a data file by its name: a table when it ends in ".csv", in
/// any case, the classic form otherwise.
DataFormat dataFormatOf(std::string_view typed);

/// The stem of a data-file name: the name before its extension.
std::string stemOf(const std::string& name);

/// The report file's name when none is given: the data file's stem with .OUT.
std::string defaultOutputName(const std::string& dataFileTyped);

/// A name as the program shows it: upper case, in its 60-character text.
std::string shownName(const std::string& name);

/// Opens the data file for the reader; a file that cannot be opened raises
/// " *** FAULT - cannot open the data file NAME ***".
void openDataFile(StartedRun& run, const DataFileName& dataFile);

/// Creates the output file at path, or sends the reports to standard output
/// for STANDARD_STREAM (which a dialogue's name, always given an extension,
/// cannot be); either way it must not be the data file, which raises
/// " *** FAULT - output file must differ from the data file ***" before
/// anything is truncated.
void openOutputFile(StartedRun& run, const std::string& path);

/// Writes the report header where the reports go.
void writeHeader(StartedRun& run, Console& console);

/// The header's "Time: hh:mm on DD/MM/YY" line for the given local time.
std::string headerTimeLine(const std::tm& localTime);

/// The same line for the time now.
std::string currentTimeLine();

/// What the command line fixes for a run without the dialogue.
struct CommandLineStart {
  std::string dataFile;               // a name, or STANDARD_STREAM
  std::optional<std::string> output;  // a name or STANDARD_STREAM; absent: the default name
  double confidencePercent = 95.0;    // 0 < level < 100
  EstimationMode estimationMode = EstimationMode::SeedProportion;
};

/// Opens the files the command line names and writes the header, without a
/// word on the console. A data file that is not found raises
/// " *** FAULT - data file NAME must exist already ***".
StartedRun startFromCommandLine(Console& console, const CommandLineStart& start);

}  // namespace kvalo
