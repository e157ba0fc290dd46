#include "run/run.h"

#include "data_set.h"
#include "estimation/analysis.h"
#include "io/channel.h"
#include "io/keyboard.h"
#include "reader/reader.h"
#include "report/csv.h"
#include "report/html.h"
#include "report/report.h"
#include "report/summary.h"
#include "startup/dialogue.h"
#include "text/field_editing.h"
#include "text/text.h"

namespace kvalo {

namespace {

const Layout PAUSE = {SLASH(), SLASH(), X(31), "Press any key to continue"};
const Layout COMPLETION = {
    SLASH(), SLASH(), X(10), "Program completed, output has been sent to file",
    SLASH(), X(19),   A(60)};

void pause(Console& console, Keyboard& keyboard) {
  console.screen().write(PAUSE);
  keyboard.waitForKey();
  console.clearScreen();
}

// Analyses one data set, writes its report block and keeps its summary row.
void processDataSet(const DataSet& dataSet, const RunSettings& settings, const Level& level,
                    const RunOptions& options, Channel& out, LineSink& faultSink,
                    SummaryStore& summary, CsvFile* csv, HtmlPage* html) {
  const EstimationMode mode = settings.estimationMode;
  // The default report costs nothing more: the accurate figures only for an
  // output that shows them.
  const bool accurate = options.csvPath || options.extended || options.htmlPath;
  const Analysis analysis =
      analyse(dataSet, level, accurate ? Figures::WithAccurate : Figures::Classic);
  writeReportBlock(out, faultSink, mode, dataSet, analysis, level, options.extended);
  summary.append(summaryEntryOf(dataSet.label, reportedEstimate(analysis, mode)));
  if (csv != nullptr) csv->write(csvRowOf(dataSet, mode, level, analysis));
  if (html != nullptr) html->add(dataSet, analysis);
}

// The reports of a started run, one data set at a time, and the summary.
// Only the dialogue pauses and announces where the report went.
void runReports(Console& console, Keyboard* keyboard, StartedRun& run, const RunOptions& options,
                RunOutputs& outputs) {
  std::optional<CsvFile> csv;
  if (options.csvPath) {
    const std::vector<DistinctFile> others = {{run.dataFilePath, "data file"},
                                              {run.outputFilePath, "output file"}};
    if (*options.csvPath == STANDARD_STREAM)
      csv.emplace(CsvFile::STANDARD_OUTPUT, others);
    else
      csv.emplace(*options.csvPath, others);
  }
  const RunSettings& settings = run.settings;
  const bool pauses = run.dialogue && settings.reportToScreen;
  const Level level = levelOf(settings.confidencePercent);
  if (options.htmlPath) {
    const std::vector<DistinctFile> others = {{run.dataFilePath, "data file"},
                                              {run.outputFilePath, "output file"},
                                              {options.csvPath.value_or(""), "CSV file"}};
    HtmlRunHeader header{std::string(REPORT_TITLE),
                         std::string(withoutTrailingBlanks(run.dataFileName)), run.timeLine, level,
                         settings.estimationMode};
    outputs.htmlPath = *options.htmlPath;
    if (*options.htmlPath == STANDARD_STREAM)
      outputs.html =
          std::make_unique<HtmlPage>(CheckedFile::STANDARD_OUTPUT, others, std::move(header));
    else
      outputs.html = std::make_unique<HtmlPage>(*options.htmlPath, others, std::move(header));
  }
  HtmlPage* html = outputs.html.get();
  Channel& out = run.reports(console);
  Reader reader(*run.dataFile);
  SummaryStore summary;
  DataSet dataSet;

  bool started = false;
  while (reader.read(dataSet)) {
    // No pause before the first report: the header is still on the screen.
    if (started && pauses) pause(console, *keyboard);
    started = true;
    processDataSet(dataSet, settings, level, options, out, console.errors(), summary,
                   csv ? &*csv : nullptr, html);
  }

  if (pauses) pause(console, *keyboard);
  writeSummary(out, console.errors(), settings.estimationMode, summary);
  // Only a report that reached the disk is announced as sent.
  if (run.outputFile) run.outputFile->close();
  if (!run.dialogue && settings.reportToScreen) console.flushOutput();
  if (csv) csv->close();
  if (html != nullptr) {
    html->finish();
    outputs.html.reset();
  }
  if (run.dialogue && !settings.reportToScreen)
    console.screen().write(COMPLETION, {settings.outputFileName});
}

}  // namespace

RunOutputs::RunOutputs() = default;
RunOutputs::~RunOutputs() = default;

std::vector<std::string> RunOutputs::endWithFault(
    const std::vector<std::string>& faultLines) noexcept {
  if (!html) return {};
  const bool written = html->endWithFault(faultLines);
  html.reset();
  if (written) return {};
  return {" *** FAULT - cannot write the HTML file " + htmlPath + " ***"};
}

void MAIN(Console& console, Keyboard& keyboard, const RunOptions& options, RunOutputs& outputs) {
  StartedRun run = START(console, keyboard);
  runReports(console, &keyboard, run, options, outputs);
}

void MAIN(Console& console, const CommandLineStart& start, const RunOptions& options,
          RunOutputs& outputs) {
  StartedRun run = startFromCommandLine(console, start);
  runReports(console, nullptr, run, options, outputs);
}

void MAIN(Console& console, Keyboard& keyboard, const RunOptions& options) {
  RunOutputs outputs;
  MAIN(console, keyboard, options, outputs);
}

void MAIN(Console& console, const CommandLineStart& start, const RunOptions& options) {
  RunOutputs outputs;
  MAIN(console, start, options, outputs);
}

}  // namespace kvalo
