#pragma once
// The table of a design's outcomes as an HTML page: one self-contained file
// (the report page's style sheet, no script, nothing fetched) with the
// design, then one table row per outcome as it is analysed, an improbable
// outcome marked; the page keeps no row once it is written.

#include <cstdint>
#include <string>
#include <vector>

#include "data_set.h"
#include "estimation/analysis.h"
#include "io/checked_file.h"
#include "report/run_output.h"
#include "report/table_report.h"

namespace kvalo {

/// The page of a table. A failed create, write or close raises
/// " *** FAULT - cannot write the HTML file NAME ***".
class TableHtmlPage : public RunOutput {
 public:
  /// Writes the head of the page and the design to the file, opened and
  /// emptied with the run's other files.
  TableHtmlPage(CheckedFile file, TableHeading heading);
  /// A page not finished is ended with a note that the table stopped early.
  ~TableHtmlPage() override;
  TableHtmlPage(const TableHtmlPage&) = delete;
  TableHtmlPage& operator=(const TableHtmlPage&) = delete;

  bool needsAccurateFigures() const override { return true; }
  /// Writes the outcome's row.
  void add(const DataSet& outcome, const Analysis& analysis) override;
  /// Ends the table and the page, and closes it.
  void finish() override;
  /// Ends the page with the fault's lines after the rows before it.
  std::vector<std::string> endWithFault(
      const std::vector<std::string>& faultLines) noexcept override;

 private:
  void writeHead();
  bool endQuietly(const std::vector<std::string>& faultLines) noexcept;

  CheckedFile file_;
  TableHeading heading_;
  std::uint64_t listed_ = 0;
  std::uint64_t improbable_ = 0;
  std::string text_;  // one row at a time, its capacity kept
};

}  // namespace kvalo
