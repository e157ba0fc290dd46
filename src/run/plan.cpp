/*
 * Computes a sampling plan and writes it as a report and, if asked for, as CSV, with both
 * destinations settled before any writing starts.
 */
#include "run/plan.h"

#include <cstddef>
#include <memory>
#include <optional>

#include "io/channel.h"
#include "io/checked_file.h"
#include "report/plan_report.h"
#include "startup/start.h"

namespace kvalo {

void runPlan(Console& console, const PlanOrder& order) {
  // Computed before any output is opened, so a fault raised here leaves existing files as they
  // were.
  const Plan plan = planOf(order.request);
  // The report and the CSV file checked against each other and opened
  // together before either is emptied.
  OutputFiles files({});
  const std::optional<std::size_t> reportFile =
      addReportPath(files, order.output.value_or(std::string(STANDARD_STREAM)));
  const std::optional<std::size_t> csvFile = addOutputFile(files, order.csvPath, "CSV file");
  files.open();

  // Owns the report's file while reports merely refers to it, so it must live until finish() has
  // run.
  std::unique_ptr<OutputFile> file;
  if (reportFile) file = std::make_unique<OutputFile>(files.take(*reportFile));
  Channel& reports = file ? static_cast<Channel&>(*file) : console.output();
  writePlanReport(reports, plan, REPORT_TITLE, currentTimeLine());
  reports.finish();
  if (csvFile) {
    CheckedFile csv = files.take(*csvFile);
    csv.write(planCsv(plan));
    csv.close();
  }
}

}  // namespace kvalo
