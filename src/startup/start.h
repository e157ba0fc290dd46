#pragma once
// The start of a run, by the dialogue or from the command line: the data file
// found by its name's rules, the report file's default name, the report
// file among the run's outputs, and the report header. Both forms find and
// open their files here, so a name means the same file in either.

#include <cstddef>
#include <ctime>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "data_set.h"
#include "io/channel.h"
#include "io/checked_file.h"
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
/// start, and where the reports go. The report file is opened with the
/// run's other outputs (addReportFile, beginReports), so that none is emptied
/// before all of them have been checked and opened.
struct StartedRun {
  RunSettings settings;
  std::string dataFileName = std::string(60, ' ');  // upper case, as shown in the header
  std::string dataFileTyped;  // as typed, with the extension that found it: a name that exists
  std::unique_ptr<std::istream> dataFile;
  std::unique_ptr<OutputFile> outputFile;  // once opened; null when the reports go to the console
  std::string dataFilePath;                // the name under which the data file can be found again
  std::string reportPath;  // the report file as given, STANDARD_STREAM, or empty for the screen
  bool dialogue = true;    // false: no pause, no completion message, plain standard output
  std::string timeLine;    // the header's " Time: hh:mm on DD/MM/YY" line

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

/// The data file a name stands for: the name itself when its last component
/// has an extension, else NAME.DAT or, failing that, NAME.dat; none when no
/// readable regular file is found.
std::optional<DataFileName> findDataFile(const std::string& typed);

/// Where the extension rules look: the length of a name's stem, up to the
/// extension dot of its last component (the classic STEMLN on that
/// component), or -1 when the last component has no extension. A dot in a
/// folder's name is no extension.
int pathStemLength(std::string_view name);

/// The form of a data file by its name: a table when it ends in ".csv", in
/// any case, the classic form otherwise.
DataFormat dataFormatOf(std::string_view typed);

/// The stem of a data-file name: the name before its extension.
std::string stemOf(const std::string& name);

/// The report file's name when none is given: the data file's stem with .OUT.
std::string defaultOutputName(const std::string& dataFileTyped);

/// A name as the program shows it: upper case, in its 60-character text.
std::string shownName(const std::string& name);

/// Opens the data file for the reader, standard input as a stream whose read
/// errors are seen; a file that cannot be opened raises
/// " *** FAULT - cannot open the data file NAME ***".
void openDataFile(StartedRun& run, const DataFileName& dataFile);

/// Sends the reports to the file at path, or to standard output for
/// STANDARD_STREAM (which a dialogue's name, always given an extension,
/// cannot be); nothing is opened yet.
void chooseReportFile(StartedRun& run, const std::string& path);

/// Adds where the reports go to the run's files: the report file, standard
/// output from the command line, nothing for the screen. Returns its number
/// among them when it is a file of its own.
std::optional<std::size_t> addReportFile(const StartedRun& run, OutputFiles& files);

/// Adds a report that goes to the file at path, or to standard output for
/// STANDARD_STREAM (checked as a file, written as the console's plain lines);
/// returns its number among the files when it is a file of its own.
std::optional<std::size_t> addReportPath(OutputFiles& files, const std::string& path);

/// Adds a file the run writes beside its report (KIND names it in faults), or
/// standard output for STANDARD_STREAM; nothing where no path is given.
std::optional<std::size_t> addOutputFile(OutputFiles& files, const std::optional<std::string>& path,
                                         const std::string& kind);

/// Once the files are open, takes the report file from them (the number
/// addReportFile gave) and writes the report header where the reports go,
/// after the dialogue's line that ends its questions.
void beginReports(StartedRun& run, Console& console, OutputFiles& files,
                  std::optional<std::size_t> reportFile);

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

/// Finds and opens the data file the command line names and chooses the
/// report file, without a word on the console. A data file that is not found
/// raises " *** FAULT - data file NAME must exist already ***", or
/// " *** FAULT - data file NAME is not a regular file ***" for a directory,
/// a pipe or a device; standard input closed at the start raises
/// " *** FAULT - standard input is closed: there is no data to read ***".
StartedRun startFromCommandLine(const CommandLineStart& start);

}  // namespace kvalo
