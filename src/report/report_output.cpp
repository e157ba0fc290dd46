/*
 * Streams one block per data set to the report and closes it with a summary. The constructor may
 * write the test line itself, so the run's header has to be out before it is built. Each add
 * writes a block at once and keeps only a summary entry, which finish turns into the closing
 * table. Call finish last, once the data sets are added.
 */
#include "report/report_output.h"

#include <utility>

#include "io/channel.h"
#include "report/report.h"
#include "report/shown.h"
#include "report/summary.h"

namespace kvalo {

// Moving file leaves the object it points to in place, so out stays valid when it refers to that
// file.
ReportOutput::ReportOutput(Channel& out, std::unique_ptr<OutputFile> file, LineSink& faultSink,
                           EstimationMode mode, const Level& level, bool extended,
                           std::optional<ReportingUnits> reporting,
                           std::vector<IntervalMethod> methods, const Assay& assay)
    : file_(std::move(file)),
      out_(out),
      faultSink_(faultSink),
      mode_(mode),
      level_(level),
      extended_(extended),
      reporting_(std::move(reporting)),
      methods_(std::move(methods)),
      assay_(assay) {
  // The summary keeps its classic figures unless results are given per an amount.
  if (reporting_ && reporting_->perAmount) summaryUnits_ = reporting_;
  if (!isPerfect(assay_)) writeTestLine(out_, assay_);
}

// Defined here because the header only forward-declares OutputFile, and destroying the unique_ptr
// needs the complete type.
ReportOutput::~ReportOutput() = default;

void ReportOutput::add(const DataSet& dataSet, const Analysis& analysis) {
  writeReportBlock(out_, faultSink_, mode_, dataSet, analysis, level_, extended_, reporting_,
                   methods_);
  // A data set of a test of its own (a table's columns) names it after its figures.
  if (analysis.assay.sensitivity != assay_.sensitivity ||
      analysis.assay.specificity != assay_.specificity)
    writeTestLine(out_, analysis.assay);
  // One entry per data set: the return keeps the classic figures from being appended as well.
  if (summaryUnits_) {
    summary_.append(summaryEntryOf(dataSet.label, analysis.estimateCase,
                                   reportedOf(analysis, mode_, *summaryUnits_)));
    return;
  }
  summary_.append(
      summaryEntryOf(dataSet.label, shownOf(analysis, scaleOf(mode_), Precision::Report)));
}

void ReportOutput::finish() {
  writeSummary(out_, faultSink_, mode_, summary_, summaryUnits_);
  out_.finish();
}

std::vector<std::string> ReportOutput::endWithFault(
    const std::vector<std::string>& /*faultLines*/) noexcept {
  return {};
}

}  // namespace kvalo
