#include "run/table.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "estimation/analysis.h"
#include "estimation/outcomes.h"
#include "io/channel.h"
#include "io/checked_file.h"
#include "report/csv.h"
#include "report/run_output.h"
#include "report/table_html.h"
#include "report/table_report.h"
#include "run/warnings.h"
#include "startup/start.h"

namespace kvalo {

namespace {

// A file of the table's beside its report, or standard output for STANDARD_STREAM.
std::optional<std::size_t> addFile(OutputFiles& files, const std::optional<std::string>& path,
                                   const char* kind) {
  if (!path) return std::nullopt;
  if (*path == STANDARD_STREAM) return files.addStandardOutput(kind);
  return files.add(*path, kind);
}

// The table's outputs, in the order each outcome is handed to them: the
// report, in its file or on standard output, then the CSV file and the HTML
// page asked for. Their files are checked against each other and opened
// together before any is emptied, as a data file's run opens its own.
void openTableOutputs(Console& console, const TableRequest& request, const TableHeading& heading,
                      RunOutputs& outputs) {
  OutputFiles files({});
  std::optional<std::size_t> reportFile;
  if (request.output && *request.output != STANDARD_STREAM) {
    reportFile = files.add(*request.output, "output file");
  } else {
    files.addStandardOutput("output file");  // checked as a file, written as plain lines
  }
  const std::optional<std::size_t> csvFile = addFile(files, request.csvPath, "CSV file");
  const std::optional<std::size_t> htmlFile = addFile(files, request.htmlPath, "HTML file");
  files.open();

  if (reportFile) {
    auto file = std::make_unique<OutputFile>(files.take(*reportFile));
    Channel& reports = *file;
    outputs.add(std::make_unique<TableReport>(reports, std::move(file), heading));
  } else {
    outputs.add(std::make_unique<TableReport>(console.output(), nullptr, heading));
  }
  if (csvFile)
    outputs.add(std::make_unique<CsvOutput>(files.take(*csvFile), heading.mode, heading.level,
                                            heading.units));
  if (htmlFile) outputs.add(std::make_unique<TableHtmlPage>(files.take(*htmlFile), heading));
}

}  // namespace

void runTable(Console& console, const TableRequest& request, RunOutputs& outputs) {
  TableHeading heading;
  heading.title = REPORT_TITLE;
  heading.timeLine = currentTimeLine();
  heading.design = request.design;
  heading.outcomes = outcomeCount(request.design);
  heading.mode = request.estimationMode;
  heading.level = levelOf(request.confidencePercent);
  heading.units = request.units;
  heading.probableOnly = request.probableOnly;

  DataSet outcome = firstOutcome(request.design);
  RunWarnings warnings(console.warnings(), heading.mode);
  warnings.checkLevel(request.confidencePercent);
  warnings.checkDataSet(outcome);
  openTableOutputs(console, request, heading, outputs);
  // Every outcome through the one analysis of a data set; no classic figure
  // is shown, so none is computed.
  do {
    const Analysis analysis = analyse(outcome, heading.level, Figures::AccurateOnly);
    if (request.probableOnly && isImprobable(*analysis.accurate)) continue;
    outputs.add(outcome, analysis);
  } while (nextOutcome(outcome));
  outputs.finish();
}

}  // namespace kvalo
