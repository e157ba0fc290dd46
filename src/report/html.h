#pragma once
// The HTML page beside the report: one self-contained HTML5 file (inline CSS
// and SVG, no script, nothing fetched) with the run's header, a section per
// data set (its rows, the accurate figures at three significant digits, the
// goodness of fit, the bias-adjusted estimate, the rarity index and a plot of
// observed against fitted with the confidence band), then the summary table
// and a forest plot of all data sets. Each section is written as its data set
// is analysed; the page keeps one data set at a time plus the summary's
// packed rows, which wait in a temporary file past the first thousands.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data_set.h"
#include "estimation/analysis.h"
#include "io/checked_file.h"
#include "report/html_text.h"
#include "report/record_store.h"
#include "report/reported.h"
#include "report/run_output.h"

namespace kvalo {

class ForestPlot;

/// What the page shows of the run, as the report header gives it.
struct HtmlRunHeader {
  std::string title;         // the report's title line
  std::string dataFileName;  // as typed, with the extension that found it
  std::string timeLine;      // "Time: hh:mm on DD/MM/YY"
  Level level;
  EstimationMode mode = EstimationMode::SeedProportion;
  std::vector<IntervalMethod> methods;  // whose limits each section adds
  Assay assay;                          // the run's test, named in the header when imperfect
};

/// Data sets whose bars the forest plot draws in one panel, and the most it draws.
constexpr int FOREST_ROWS_PER_PANEL = 50;
constexpr int FOREST_MOST_ROWS = 1000;

/// The section of one data set, as the page holds it, added to out; number
/// counts from 1. The analysis must hold the accurate figures. With reporting
/// units, the reported result stands beside the estimate.
void appendDataSetSection(std::string& out, int number, const DataSet& dataSet,
                          const Analysis& analysis, const HtmlRunHeader& header,
                          const std::optional<ReportingUnits>& reporting = std::nullopt);

/// The time and date of a header's time line (" Time: hh:mm on DD/MM/YY"),
/// which a page labels itself.
std::string_view timeOf(std::string_view timeLine);

/// The mode of a run as the page's header describes it.
std::string_view modeHtml(EstimationMode mode);

/// The header's description of the reported units: a term and its definition.
std::string reportingUnitsHtml(const ReportingUnits& units, EstimationMode mode);

/// A page's opening up to its body: the title, the style sheet, and on
/// every printed page the title at the left and the time at the right.
std::string pageOpening(std::string_view title, std::string_view time);

/// The end of a page that a fault stopped: a section that says what came
/// before it (HTML text) and shows the fault's lines, then the page's end.
std::string faultEndHtml(std::string_view before, const std::vector<std::string>& faultLines);

/// The page, written as the run goes. A failed create, write or close raises
/// " *** FAULT - cannot write the HTML file NAME ***".
class HtmlPage : public RunOutput {
 public:
  /// Writes the head of the page to a file already opened and emptied (a
  /// file or standard output, which is left open at the end). With reporting
  /// units, each section shows the reported result and the summary table's
  /// estimate and limits are in the reported units.
  HtmlPage(CheckedFile file, HtmlRunHeader header,
           std::optional<ReportingUnits> reporting = std::nullopt);
  /// A page not finished is ended with a note that the run stopped early.
  ~HtmlPage() override;
  HtmlPage(const HtmlPage&) = delete;
  HtmlPage& operator=(const HtmlPage&) = delete;

  bool needsAccurateFigures() const override { return true; }
  /// Writes one data set's section and keeps its summary row.
  void add(const DataSet& dataSet, const Analysis& analysis) override;
  /// Writes the summary table, the forest plot and the end of the page, and closes it.
  void finish() override;
  /// Ends a page not finished with the lines of the fault that stopped the
  /// run, so that it opens and shows the data sets before the fault. Never
  /// raises: returns the write fault's line when the page could not be written.
  std::vector<std::string> endWithFault(
      const std::vector<std::string>& faultLines) noexcept override;

 private:
  void writeHead();
  void writeSummaryTable();
  void writeForestPlot();
  void writePanel(ForestPlot& forest, std::string& panel);
  void writeEnd();
  void keepRange(double value);

  bool endQuietly(const std::vector<std::string>& faultLines) noexcept;

  CheckedFile file_;
  HtmlRunHeader header_;
  std::optional<ReportingUnits> reporting_;
  RecordStore rows_;
  int dataSets_ = 0;
  int improbable_ = 0;
  std::optional<double> smallest_, largest_;  // logs of the forest plot's values
  std::string text_;                          // one section at a time, its capacity kept
};

}  // namespace kvalo
