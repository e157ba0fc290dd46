#include "run/run.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "data_set.h"
#include "estimation/estimate.h"
#include "estimation/goodness_of_fit.h"
#include "estimation/likelihood.h"
#include "estimation/limits.h"
#include "float32.h"
#include "io/channel.h"
#include "io/keyboard.h"
#include "reader/reader.h"
#include "report/csv.h"
#include "report/report.h"
#include "report/summary.h"
#include "startup/dialogue.h"
#include "text/field_editing.h"
#include "text/text.h"

namespace kvalo {

namespace {

// The level is turned into a fraction by the 32-bit 0.01, widened: 95.0
// becomes 0.9499999787658453, and the limits depend on it.
constexpr Float32 PERCENT = 0.01f;

const Layout PAUSE = {SLASH(), SLASH(), X(31), "Press any key to continue"};
const Layout COMPLETION = {
    SLASH(), SLASH(), X(10), "Program completed, output has been sent to file",
    SLASH(), X(19),   A(60)};

void pause(Console& console, Keyboard& keyboard) {
  console.screen().write(PAUSE);
  keyboard.waitForKey();
  console.clearScreen();
}

// The case follows from the limits LRLIM could find: no lower one without
// positives, no upper one without negatives.
EstimateCase estimateCaseOf(double lowerLimit, double upperLimit) {
  if (lowerLimit < 0) return EstimateCase::ZeroEstimate;
  if (upperLimit < 0) return EstimateCase::InfiniteEstimate;
  return EstimateCase::Normal;
}

// The estimate and limits as the report gives them, from lambda-hat and the
// limits in lambda units; the summary keeps the same values, with a mark in
// place of an estimate of 0 or infinity.
ReportedEstimate reportedEstimate(EstimationMode mode, double lambdaHat, double lowerLimit,
                                  double upperLimit) {
  ReportedEstimate reported;
  reported.estimateCase = estimateCaseOf(lowerLimit, upperLimit);
  reported.estimate = lambdaHat;
  reported.lowerLimit = lowerLimit;
  reported.upperLimit = upperLimit;
  if (mode == EstimationMode::SeedProportion) {
    // The proportion of infected seeds is 1 - e^-lambda; its estimate is kept in 32 bits.
    reported.estimate = toFloat32(probabilityPositive(lambdaHat));
    if (reported.estimateCase != EstimateCase::ZeroEstimate)
      reported.lowerLimit = probabilityPositive(lowerLimit);
    if (reported.estimateCase != EstimateCase::InfiniteEstimate)
      reported.upperLimit = probabilityPositive(upperLimit);
  }
  return reported;
}

// The summary keeps the first characters of the label and the values as
// reported; a limit the case lacks stays 0, and is never printed.
void keepForSummary(SummaryStore& summary, std::string_view label,
                    const ReportedEstimate& reported) {
  SummaryEntry entry;
  std::copy_n(label.begin(), std::min<std::size_t>(label.size(), SUMMARY_LABEL_LENGTH),
              entry.label);
  switch (reported.estimateCase) {
    case EstimateCase::Normal:
      entry.estimate = reported.estimate;
      entry.lowerLimit = reported.lowerLimit;
      entry.upperLimit = reported.upperLimit;
      break;
    case EstimateCase::ZeroEstimate:
      entry.estimate = ZERO_ESTIMATE_MARK;
      entry.upperLimit = reported.upperLimit;
      break;
    case EstimateCase::InfiniteEstimate:
      entry.estimate = INFINITE_ESTIMATE_MARK;
      entry.lowerLimit = reported.lowerLimit;
      break;
  }
  summary.append(entry);
}

// Estimates one data set, writes its report block and keeps its summary row.
void processDataSet(const DataSet& dataSet, const RunSettings& settings, double confidenceFraction,
                    Channel& out, Channel& faultChannel, SummaryStore& summary, CsvFile* csv) {
  const int K = dataSet.sizeCount;
  const int* r = dataSet.positive;
  const int* n = dataSet.tested;
  const double* x = dataSet.sampleSize;
  const EstimationMode mode = settings.estimationMode;

  const double lambdaHat = std::exp(LOGMPN(K, r, n, x));
  double lowerLimit = 0;
  double upperLimit = 0;
  LRLIM(lambdaHat, K, r, n, x, lowerLimit, upperLimit, confidenceFraction);

  writeTableHead(out, mode, dataSet.label);
  const int df = degreesOfFreedom(K);
  double chiSquared = 0;
  for (int i = 0; i < K; ++i) {
    const double fitted = fittedPositive(lambdaHat, n[i], x[i]);
    chiSquared += pearsonTerm(df, r[i], n[i], fitted);
    writeTableRow(out, mode, x[i], n[i], r[i], fitted);
  }
  writeTableEnd(out);

  const ReportedEstimate reported = reportedEstimate(mode, lambdaHat, lowerLimit, upperLimit);
  writeEstimateLines(out, faultChannel, mode, reported, settings.confidencePercent);
  keepForSummary(summary, dataSet.label, reported);

  Float32 P = 0;  // no test on a single row
  if (df > 0) {
    P = goodnessOfFitP(df, chiSquared);
    writeGoodnessOfFit(out, chiSquared, df, P);
  } else {
    writeNoGoodnessOfFit(out);
  }
  if (csv != nullptr)
    csv->write(
        csvRowOf(dataSet, settings, {lambdaHat, lowerLimit, upperLimit}, reported, chiSquared, P));
}

}  // namespace

void MAIN(Console& console, Keyboard& keyboard, const std::optional<std::string>& csvPath) {
  StartedRun run = START(console, keyboard);
  std::optional<CsvFile> csv;
  if (csvPath)
    csv.emplace(*csvPath, std::vector<DistinctFile>{{run.dataFilePath, "data file"},
                                                    {run.outputFilePath, "output file"}});
  const RunSettings& settings = run.settings;
  const double confidenceFraction = settings.confidencePercent * static_cast<double>(PERCENT);
  Channel& out = run.reports(console);
  Reader reader(*run.dataFile);
  SummaryStore summary;
  DataSet dataSet;

  bool started = false;
  for (;;) {
    bool endOfData = false;
    reader.READ(dataSet, endOfData);
    if (endOfData) break;
    // No pause before the first report: the header is still on the screen.
    if (started && settings.reportToScreen) pause(console, keyboard);
    started = true;
    processDataSet(dataSet, settings, confidenceFraction, out, console.errors(), summary,
                   csv ? &*csv : nullptr);
  }

  if (settings.reportToScreen) pause(console, keyboard);
  writeSummary(out, console.errors(), settings.estimationMode, summary);
  // Only a report that reached the disk is announced as sent.
  if (run.outputFile) run.outputFile->close();
  if (csv) csv->close();
  if (!settings.reportToScreen) console.screen().write(COMPLETION, {settings.outputFileName});
}

}  // namespace kvalo
