#include "startup/start.h"

#include <chrono>
#include <fstream>
#include <iostream>

#include "fault.h"
#include "io/platform.h"
#include "text/field_editing.h"
#include "text/text.h"

namespace kvalo {

namespace {

constexpr int NAME_LENGTH = 60;
constexpr int HEADER_NAME_LENGTH = 30;

// The title and the organisation notice fill 71 columns, as the rule below them.
constexpr int TITLE_WIDTH = 71;
static_assert(REPORT_TITLE.size() == TITLE_WIDTH);
// clang-format off
const Layout HEADER = {
    X(1), A(TITLE_WIDTH), SLASH(),
    X(1), std::string(TITLE_WIDTH, '='), SLASH(), SLASH(),
    X(1), "Datafile: ", A(HEADER_NAME_LENGTH)};
// clang-format on
const Layout TIME_LINE = {X(1), "Time: ", A(5), " on ", A(2), "/", A(2), A(3)};
const Layout TWO_DIGITS = {I(1), I(1)};

std::string twoDigits(int value) { return renderLine(TWO_DIGITS, {value / 10, value % 10}); }

std::tm localNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  return localTimeOf(now);
}

}  // namespace

std::optional<DataFileName> findDataFile(const std::string& typed) {
  if (stemLength(typed) != -1) {
    if (isReadableRegularFile(typed)) return DataFileName{typed, typed};
    return std::nullopt;
  }
  const std::string withExtension = typed + ".DAT";
  if (isReadableRegularFile(withExtension)) return DataFileName{withExtension, withExtension};
  // NAME.dat is the usual spelling on a file system that keeps letter case.
  const std::string lowerCaseExtension = typed + ".dat";
  if (isReadableRegularFile(lowerCaseExtension))
    return DataFileName{withExtension, lowerCaseExtension};
  return std::nullopt;
}

DataFormat dataFormatOf(std::string_view typed) {
  constexpr std::string_view TABLE_EXTENSION = ".CSV";
  if (typed.size() < TABLE_EXTENSION.size()) return DataFormat::Classic;
  std::string extension(typed.substr(typed.size() - TABLE_EXTENSION.size()));
  toUpperCase(extension);
  return extension == TABLE_EXTENSION ? DataFormat::Table : DataFormat::Classic;
}

std::string stemOf(const std::string& name) {
  const int length = stemLength(name);
  if (length > 0) return name.substr(0, static_cast<std::size_t>(length));
  return name;  // ".DAT" alone
}

std::string defaultOutputName(const std::string& dataFileTyped) {
  return stemOf(dataFileTyped) + ".OUT";
}

std::string shownName(const std::string& name) {
  std::string text(NAME_LENGTH, ' ');
  renderInto(text, {A()}, {name});
  toUpperCase(text);
  return text;
}

void openDataFile(StartedRun& run, const DataFileName& dataFile) {
  run.dataFileName = shownName(dataFile.typed);
  run.dataFileTyped = dataFile.standardInput ? std::string(STANDARD_INPUT_NAME) : dataFile.path;
  run.dataFilePath = dataFile.path;
  if (dataFile.standardInput)
    run.dataFile = std::make_unique<std::istream>(std::cin.rdbuf());
  else
    run.dataFile = std::make_unique<std::ifstream>(dataFile.path, std::ios::binary);
  // A name that reaches no file any more could not be told from the output files.
  if (!*run.dataFile || (!dataFile.standardInput && !identityOf(dataFile.path)))
    raiseFault({" *** FAULT - cannot open the data file " +
                std::string(withoutTrailingBlanks(run.dataFileName)) + " ***"});
}

void openOutputFile(StartedRun& run, const std::string& path) {
  RunSettings& settings = run.settings;
  settings.outputFileName = shownName(path);
  const bool standardOutput = path == STANDARD_STREAM;
  const std::string lookedUp =
      standardOutput ? standardStreamName(STANDARD_OUTPUT_DESCRIPTOR) : path;
  run.outputFilePath = lookedUp;
  if (standardOutput) {
    const std::optional<FileIdentity> dataIdentity = identityOf(run.dataFilePath);
    if (dataIdentity && identityOf(lookedUp) == dataIdentity)
      raiseFault({" *** FAULT - output file must differ from the data file ***"});
    settings.reportToScreen = true;
    return;
  }
  settings.reportToScreen = false;
  // Truncating the data file would destroy the data.
  run.outputFile = std::make_unique<OutputFile>(
      path, std::string(withoutTrailingBlanks(settings.outputFileName)),
      std::vector<DistinctFile>{{run.dataFilePath, "data file"}});
}

std::string headerTimeLine(const std::tm& localTime) {
  const int year = localTime.tm_year + 1900;
  const std::string time = twoDigits(localTime.tm_hour) + ":" + twoDigits(localTime.tm_min);
  const std::string date = twoDigits(localTime.tm_mon + 1) + "/" + twoDigits(localTime.tm_mday) +
                           "/" + twoDigits(year >= 2000 ? year - 2000 : year - 1900);
  // The date text is MM/DD/YY; the header shows the day first.
  return renderLine(TIME_LINE, {time, date.substr(3, 2), date.substr(0, 2), date.substr(5, 3)});
}

std::string currentTimeLine() { return headerTimeLine(localNow()); }

void writeHeader(StartedRun& run, Console& console) {
  Channel& reports = run.reports(console);
  reports.write(HEADER, {REPORT_TITLE, run.dataFileName});
  run.timeLine = currentTimeLine();
  reports.writeLine(run.timeLine);
  reports.writeLine("");
}

StartedRun startFromCommandLine(Console& console, const CommandLineStart& start) {
  StartedRun run;
  run.dialogue = false;
  run.settings.confidencePercent = start.confidencePercent;
  run.settings.estimationMode = start.estimationMode;
  const bool standardInput = start.dataFile == STANDARD_STREAM;
  const std::optional<DataFileName> dataFile =
      standardInput
          ? DataFileName{start.dataFile, standardStreamName(STANDARD_INPUT_DESCRIPTOR), true}
          : findDataFile(start.dataFile);
  if (!dataFile) {
    const std::string named =
        stemLength(start.dataFile) == -1 ? start.dataFile + ".DAT" : start.dataFile;
    raiseFault({" *** FAULT - data file " + std::string(withoutTrailingBlanks(shownName(named))) +
                " must exist already ***"});
  }
  openDataFile(run, *dataFile);
  // Standard input carries no name to derive the report's from.
  if (!start.output && standardInput)
    raiseFault({" *** FAULT - name the output file for data on standard input ***"});
  openOutputFile(run, start.output ? *start.output : defaultOutputName(dataFile->typed));
  writeHeader(run, console);
  return run;
}

}  // namespace kvalo
