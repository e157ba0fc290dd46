#pragma once
// The table of a design's outcomes, before the test: for every count of
// positive samples the design can give, in the order of the published
// most-probable-number tables, the result in the lab's units with its
// confidence limits and the rarity index, an improbable outcome marked. The
// figures are those of the analysis of a data set with the outcome's counts.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data_set.h"
#include "estimation/analysis.h"
#include "report/reported.h"
#include "report/run_output.h"
#include "text/field_editing.h"

namespace kvalo {

class Channel;
class OutputFile;

/// What the table's outputs show of the design and the run.
struct TableHeading {
  std::string title;     // the report's title line
  std::string timeLine;  // " Time: hh:mm on DD/MM/YY", control column first
  DataSet design;        // its sizes and samples tested
  std::uint64_t outcomes = 0;
  EstimationMode mode = EstimationMode::SeedProportion;
  Level level;
  ReportingUnits units;
  bool probableOnly = false;  // the improbable outcomes are left out
};

/// One outcome as the table shows it.
struct TableRow {
  ReportedTexts texts;  // the result and its limits, in the units
  double rarityIndex = 1;
  bool improbable = false;
};

/// The row of an analysed outcome, which must hold its accurate figures.
TableRow tableRowOf(const Analysis& analysis, const TableHeading& heading);

/// The table as a report: the heading and the design, one fixed-column line
/// per outcome, and the count of improbable outcomes at the end.
class TableReport : public RunOutput {
 public:
  /// Writes to out: the report file, which it then owns and closes at the
  /// end, or standard output (file null); the heading is written at once.
  TableReport(Channel& out, std::unique_ptr<OutputFile> file, TableHeading heading);
  ~TableReport() override;
  TableReport(const TableReport&) = delete;
  TableReport& operator=(const TableReport&) = delete;

  bool needsAccurateFigures() const override { return true; }
  /// Writes the outcome's line.
  void add(const DataSet& outcome, const Analysis& analysis) override;
  /// Writes the table's end and hands the report to its destination.
  void finish() override;
  /// The lines before the fault stay where they went.
  std::vector<std::string> endWithFault(
      const std::vector<std::string>& faultLines) noexcept override;

 private:
  std::unique_ptr<OutputFile> file_;
  Channel& out_;
  TableHeading heading_;
  Layout count_;           // one count of positives, in its columns
  Layout row_;             // an outcome's line, marked where it is improbable
  std::string rule_;       // over and under the outcomes
  std::string positives_;  // one line's counts, its capacity kept
  std::uint64_t listed_ = 0;
  std::uint64_t improbable_ = 0;
};

}  // namespace kvalo
