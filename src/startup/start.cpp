#include "startup/start.h"

#include <chrono>
#include <fstream>
#include <vector>

#include "fault.h"
#include "io/descriptor_input.h"
#include "io/platform.h"
#include "text/field_editing.h"
#include "text/text.h"
#include "text/utf8.h"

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
const Layout BLANK_LINE = {X(1)};
constexpr std::string_view REPORT_FILE_KIND = "output file";

std::string twoDigits(int value) { return renderLine(TWO_DIGITS, {value / 10, value % 10}); }

std::tm localNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  return localTimeOf(now);
}

// A fault that names a file: one line on a terminal, whatever the name holds.
[[noreturn]] void fault(const std::string& before, const std::string& name,
                        const std::string& after) {
  raiseFault({" *** FAULT - " + before + escapedControls(name) + after + " ***"});
}

}  // namespace

std::optional<DataFileName> findDataFile(const std::string& typed) {
  if (pathStemLength(typed) != -1) {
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

int pathStemLength(std::string_view name) {
  const std::size_t start = fileNameStart(name);
  const int length = stemLength(name.substr(start));
  return length < 0 ? length : static_cast<int>(start) + length;
}

DataFormat dataFormatOf(std::string_view typed) {
  constexpr std::string_view TABLE_EXTENSION = ".CSV";
  if (typed.size() < TABLE_EXTENSION.size()) return DataFormat::Classic;
  std::string extension(typed.substr(typed.size() - TABLE_EXTENSION.size()));
  toUpperCase(extension);
  return extension == TABLE_EXTENSION ? DataFormat::Table : DataFormat::Classic;
}

std::string stemOf(const std::string& name) {
  const std::size_t start = fileNameStart(name);
  const int length = stemLength(std::string_view(name).substr(start));
  if (length > 0) return name.substr(0, start + static_cast<std::size_t>(length));
  return name;  // ".DAT" alone, in a folder or not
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
    run.dataFile = std::make_unique<DescriptorInput>(STANDARD_INPUT_DESCRIPTOR);
  else
    run.dataFile = std::make_unique<std::ifstream>(dataFile.path, std::ios::binary);
  // A name that reaches no file any more could not be told from the output files.
  if (!*run.dataFile || (!dataFile.standardInput && !identityOf(dataFile.path)))
    fault("cannot open the data file ", dataFile.path, "");
}

void chooseReportFile(StartedRun& run, const std::string& path) {
  run.settings.outputFileName = shownName(path);
  run.settings.reportToScreen = path == STANDARD_STREAM;
  run.reportPath = path;
}

std::optional<std::size_t> addReportFile(const StartedRun& run, OutputFiles& files) {
  if (run.reportPath.empty()) return std::nullopt;  // the screen
  return addReportPath(files, run.reportPath);
}

std::optional<std::size_t> addReportPath(OutputFiles& files, const std::string& path) {
  if (path == STANDARD_STREAM) {
    files.addStandardOutput(std::string(REPORT_FILE_KIND));
    return std::nullopt;
  }
  return files.add(path, std::string(REPORT_FILE_KIND));
}

std::optional<std::size_t> addOutputFile(OutputFiles& files, const std::optional<std::string>& path,
                                         const std::string& kind) {
  if (!path) return std::nullopt;
  if (*path == STANDARD_STREAM) return files.addStandardOutput(kind);
  return files.add(*path, kind);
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

void beginReports(StartedRun& run, Console& console, OutputFiles& files,
                  std::optional<std::size_t> reportFile) {
  if (reportFile) run.outputFile = std::make_unique<OutputFile>(files.take(*reportFile));
  if (run.dialogue) console.screen().write(BLANK_LINE);
  Channel& reports = run.reports(console);
  reports.write(HEADER, {REPORT_TITLE, run.dataFileName});
  run.timeLine = currentTimeLine();
  reports.writeLine(run.timeLine);
  reports.writeLine("");
}

namespace {

// The fault for a name under which no readable data file was found: what
// is there instead, or the name that was looked for.
[[noreturn]] void dataFileNotFound(const std::string& typed) {
  const bool hasExtension = pathStemLength(typed) != -1;
  const std::vector<std::string> looked =
      hasExtension ? std::vector<std::string>{typed}
                   : std::vector<std::string>{typed + ".DAT", typed + ".dat"};
  for (const std::string& name : looked) {
    const PathKind kind = pathKindOf(name);
    if (kind == PathKind::Other) fault("data file ", name, " is not a regular file");
    if (kind == PathKind::RegularFile)  // there, but not to be read
      fault("cannot open the data file ", name, "");
  }
  // What the name without extension reaches was meant: a folder or a device
  // (/dev/zero) is none, and a file named so is not what the rules look for.
  const PathKind typedKind = hasExtension ? PathKind::Missing : pathKindOf(typed);
  if (typedKind == PathKind::Other) fault("data file ", typed, " is not a regular file");
  if (typedKind == PathKind::RegularFile)
    fault("data file ", looked.front(),
          " must exist already (.DAT is added to a name without extension)");
  fault("data file ", looked.front(), " must exist already");
}

}  // namespace

StartedRun startFromCommandLine(const CommandLineStart& start) {
  StartedRun run;
  run.dialogue = false;
  run.settings.confidencePercent = start.confidencePercent;
  run.settings.estimationMode = start.estimationMode;
  const bool standardInput = start.dataFile == STANDARD_STREAM;
  if (standardInput && wasClosedAtStart(STANDARD_INPUT_DESCRIPTOR))
    raiseFault({" *** FAULT - standard input is closed: there is no data to read ***"});
  const std::optional<DataFileName> dataFile =
      standardInput
          ? DataFileName{start.dataFile, standardStreamName(STANDARD_INPUT_DESCRIPTOR), true}
          : findDataFile(start.dataFile);
  if (!dataFile) dataFileNotFound(start.dataFile);
  openDataFile(run, *dataFile);
  // Standard input carries no name to derive the report's from.
  if (!start.output && standardInput)
    raiseFault({" *** FAULT - name the output file for data on standard input ***"});
  chooseReportFile(run, start.output ? *start.output : defaultOutputName(dataFile->typed));
  return run;
}

}  // namespace kvalo
