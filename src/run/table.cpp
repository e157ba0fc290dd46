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

// The table's outputs, in the order each outcome is handed to them: the
// report, in its file or on standard output, then the CSV file and the HTML
// page asked for. Their files are checked against each other and opened
// together before any is emptied, as a data file's run opens its own.
void openTableOutputs(Console& console, const TableRequest& request, const TableHeading& heading,
                      RunOutputs& outputs) {
  OutputFiles files({});
  const std::optional<std::size_t> reportFile =
      addReportPath(files, request.output.value_or(std::string(STANDARD_STREAM)));
  const std::optional<std::size_t> csvFile = addOutputFile(files, request.csvPath, "CSV file");
  const std::optional<std::size_t> htmlFile = addOutputFile(files, request.htmlPath, "HTML file");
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

  RunWarnings warnings(console.warnings(), heading.mode);
  warnings.checkLevel(request.confidencePercent);
  warnings.checkDataSet(firstOutcome(request.design));
  openTableOutputs(console, request, heading, outputs);
  // Every outcome through the one analysis of a data set.
  forEachOutcome(request.design, heading.level, request.probableOnly,
                 [&outputs](const DataSet& outcome, const Analysis& analysis) {
                   outputs.add(outcome, analysis);
                 });
  outputs.finish();
}

}  // namespace kvalo
