#pragma once
// The report as an output of the run: a block per data set where the reports
// go, and the summary of all of them at the end.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data_set.h"
#include "estimation/analysis.h"
#include "report/reported.h"
#include "report/run_output.h"
#include "report/summary_store.h"

namespace kvalo {

class Channel;
class LineSink;
class OutputFile;

/// The report blocks and the summary.
class ReportOutput : public RunOutput {
 public:
  /// Writes to out: the report file, which it then owns and closes at the
  /// end, or a console channel (file null). Trimming faults go to faultSink.
  /// Extended, each block adds the lines of the accurate figures' checks;
  /// with reporting units, the reported result, and the summary is in the
  /// reported units when their amount is given. Each block gives the limits
  /// of methods after its own. Under an imperfect test of the run it writes
  /// the line that names the test first, after the header, and a block whose
  /// data set names a test of its own names it too.
  ReportOutput(Channel& out, std::unique_ptr<OutputFile> file, LineSink& faultSink,
               EstimationMode mode, const Level& level, bool extended,
               std::optional<ReportingUnits> reporting = std::nullopt,
               std::vector<IntervalMethod> methods = {}, const Assay& assay = {});
  ~ReportOutput() override;
  ReportOutput(const ReportOutput&) = delete;
  ReportOutput& operator=(const ReportOutput&) = delete;

  bool needsAccurateFigures() const override {
    return extended_ || reporting_.has_value() || !methods_.empty();
  }
  /// Writes the data set's block and keeps its summary row.
  void add(const DataSet& dataSet, const Analysis& analysis) override;
  /// Writes the summary and hands the report to its destination.
  void finish() override;
  /// The reports before the fault stay where they went; the fault itself goes
  /// to the console only.
  std::vector<std::string> endWithFault(
      const std::vector<std::string>& faultLines) noexcept override;

 private:
  std::unique_ptr<OutputFile> file_;
  Channel& out_;
  LineSink& faultSink_;
  EstimationMode mode_;
  Level level_;
  bool extended_;
  std::optional<ReportingUnits> reporting_;
  std::optional<ReportingUnits> summaryUnits_;  // with the amount given only
  std::vector<IntervalMethod> methods_;
  Assay assay_;  // the run's test
  SummaryStore summary_;
};

}  // namespace kvalo
