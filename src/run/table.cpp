#include "run/table.h"

#include <memory>
#include <utility>
#include <vector>

#include "estimation/analysis.h"
#include "estimation/outcomes.h"
#include "io/channel.h"
#include "report/run_output.h"
#include "report/table_html.h"
#include "report/table_report.h"
#include "run/run.h"
#include "run/warnings.h"
#include "startup/start.h"

namespace kvalo {

namespace {

// The table's outputs, in the order each outcome is handed to them: the
// report, then the CSV file and the HTML page asked for, each of which must
// differ from the files before it.
void openTableOutputs(Console& console, const TableRequest& request, const TableHeading& heading,
                      RunOutputs& outputs) {
  std::vector<DistinctFile> others;
  const bool reportToFile = request.output && *request.output != STANDARD_STREAM;
  if (reportToFile) {
    auto file = std::make_unique<OutputFile>(*request.output, *request.output);
    Channel& reports = *file;
    outputs.add(std::make_unique<TableReport>(reports, std::move(file), heading));
    others.push_back({*request.output, "output file"});
  } else {
    outputs.add(std::make_unique<TableReport>(console.output(), nullptr, heading));
  }
  if (request.csvPath)
    outputs.add(csvOutput(*request.csvPath, others, heading.mode, heading.level, heading.units));
  others.push_back({request.csvPath.value_or(""), "CSV file"});
  if (!request.htmlPath) return;
  if (*request.htmlPath == STANDARD_STREAM) {
    outputs.add(std::make_unique<TableHtmlPage>(CheckedFile::STANDARD_OUTPUT, others, heading));
    return;
  }
  outputs.add(std::make_unique<TableHtmlPage>(*request.htmlPath, others, heading));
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
