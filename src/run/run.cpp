#include "run/run.h"

#include <cstddef>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data_set.h"
#include "estimation/analysis.h"
#include "fault.h"
#include "io/channel.h"
#include "io/checked_file.h"
#include "io/keyboard.h"
#include "reader/reader.h"
#include "reader/table_reader.h"
#include "report/csv.h"
#include "report/html.h"
#include "report/report_output.h"
#include "report/run_output.h"
#include "run/warnings.h"
#include "startup/dialogue.h"
#include "text/field_editing.h"
#include "text/text.h"
#include "text/utf8.h"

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

// The outputs of a started run, in the order each data set is handed to
// them: the report, where the start sent it, then the CSV file and the HTML
// page asked for. Their files are opened together, each checked against the
// data file and the files before it, so that a refused run has emptied none;
// only then is anything written.
void openOutputs(StartedRun& run, Console& console, const RunOptions& options, const Level& level,
                 RunOutputs& outputs) {
  OutputFiles files({{run.dataFilePath, "data file"}});
  const std::optional<std::size_t> reportFile = addReportFile(run, files);
  const std::optional<std::size_t> csvFile = addOutputFile(files, options.csvPath, "CSV file");
  const std::optional<std::size_t> htmlFile = addOutputFile(files, options.htmlPath, "HTML file");
  files.open();

  beginReports(run, console, files, reportFile);
  const EstimationMode mode = run.settings.estimationMode;
  Channel& reports = run.reports(console);
  outputs.add(std::make_unique<ReportOutput>(reports, std::move(run.outputFile), console.errors(),
                                             mode, level, options.extended, options.reporting,
                                             options.intervals, options.assay));
  if (csvFile)
    outputs.add(std::make_unique<CsvOutput>(files.take(*csvFile), mode, level,
                                            options.reporting.value_or(ReportingUnits{}),
                                            options.intervals));
  if (htmlFile)
    outputs.add(std::make_unique<HtmlPage>(
        files.take(*htmlFile),
        HtmlRunHeader{std::string(REPORT_TITLE), run.dataFileTyped, run.timeLine, level, mode,
                      options.intervals, options.assay},
        options.reporting));
}

// The reader of the data file's form, which --format may name; a table's
// faults name the file as it was typed. Text past column 300 of a classic
// file is told to the warnings.
std::unique_ptr<DataSetSource> dataSetSource(const StartedRun& run, const RunOptions& options,
                                             LineSink& warnings) {
  const DataFormat format = options.format.value_or(dataFormatOf(run.dataFileTyped));
  if (format == DataFormat::Classic) return std::make_unique<Reader>(*run.dataFile, &warnings);
  const std::string place = run.dataFileTyped == STANDARD_INPUT_NAME
                                ? std::string("data on standard input")
                                : "data file " + run.dataFileTyped;
  return std::make_unique<TableReader>(*run.dataFile, place);
}

// The bytes of a label a fault of the run names its data set by, cut where a
// character begins, as a reader's fault does.
constexpr std::size_t FAULT_LABEL_SHOWN = 65;

// Analyses one data set once, under its test, and hands the result to every
// output. A data set's own test (a table's columns) may leave, with the
// run's, a sensitivity and a specificity that cannot tell the density: a
// fault, as a defect of the data.
void processDataSet(const DataSet& dataSet, const Level& level, const IntervalRequest& methods,
                    const Assay& runAssay, RunOutputs& outputs) {
  const Assay assay = assayOf(dataSet, runAssay);
  if (!identifiesDensity(assay))
    raiseFault(
        {" *** FAULT - data set " +
             std::string(withoutTrailingBlanks(utf8Prefix(dataSet.label, FAULT_LABEL_SHOWN))) +
             ": sensitivity " + csvNumber(assay.sensitivity) + " with specificity " +
             csvNumber(assay.specificity) + " cannot tell the density ***",
         "             (SE + SP must exceed 1)"});
  const Analysis analysis = analyse(dataSet, level, outputs.figuresNeeded(), &methods, assay);
  outputs.add(dataSet, analysis);
}

// The reports of a started run, one data set at a time, and the end of every
// output. Only the dialogue pauses and announces where the report went;
// warnings go to their sink.
void runReports(Console& console, Keyboard* keyboard, StartedRun& run, const RunOptions& options,
                LineSink& warningSink, RunOutputs& outputs) {
  const RunSettings& settings = run.settings;
  const Level level = levelOf(settings.confidencePercent);
  openOutputs(run, console, options, level, outputs);
  // The methods' quantiles depend on the level alone: once per run.
  const IntervalRequest methods = {options.intervals, methodLevelOf(level.percent)};
  const bool pauses = run.dialogue && settings.reportToScreen;
  RunWarnings warnings(warningSink, settings.estimationMode);
  warnings.checkLevel(settings.confidencePercent);
  const std::unique_ptr<DataSetSource> source = dataSetSource(run, options, warningSink);
  DataSet dataSet;

  bool started = false;
  while (source->read(dataSet)) {
    // No pause before the first report: the header is still on the screen.
    if (started && pauses) pause(console, *keyboard);
    started = true;
    warnings.checkDataSet(dataSet);
    processDataSet(dataSet, level, methods, options.assay, outputs);
  }
  warnings.checkEnd();

  if (pauses) pause(console, *keyboard);
  // Only a report that reached the disk is announced as sent.
  outputs.finish();
  if (run.dialogue && !settings.reportToScreen)
    console.screen().write(COMPLETION, {settings.outputFileName});
}

}  // namespace

int runEndingFaults(Console& console, RunOutputs& outputs, const std::function<void()>& run) {
  const auto fail = [&](const std::vector<std::string>& lines) {
    console.writeError(lines);
    console.writeError(outputs.endWithFault(lines));
    return console.finish(EXIT_FAILURE);
  };
  try {
    run();
  } catch (const UsageError& error) {
    console.writeUsageError(error.problem);
    return console.finish(EXIT_USAGE);
  } catch (const Fault& fault) {
    return fail(fault.lines);
  } catch (const std::bad_alloc&) {
    return fail({" *** FAULT - out of memory ***"});
  } catch (const std::exception& error) {
    return fail({std::string(" *** FAULT - ") + error.what() + " ***"});
  }
  return console.finish(EXIT_SUCCESS);
}

void runWithDialogue(Console& console, Keyboard& keyboard, const RunOptions& options,
                     RunOutputs& outputs) {
  // The dialogue's level chooses the mode, which --dilution needs to be density.
  const bool dilution = options.reporting && options.reporting->dilution;
  StartedRun run = startWithDialogue(
      console, keyboard, dilution ? std::optional<std::string>("--dilution") : std::nullopt);
  // The dialogue's texts stay as they always were: it gives no warning.
  DiscardedLines noWarnings;
  runReports(console, &keyboard, run, options, noWarnings, outputs);
}

void runFromCommandLine(Console& console, const CommandLineStart& start, const RunOptions& options,
                        RunOutputs& outputs) {
  StartedRun run = startFromCommandLine(start);
  runReports(console, nullptr, run, options, console.warnings(), outputs);
}

}  // namespace kvalo
