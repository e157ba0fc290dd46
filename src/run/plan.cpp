#include "run/plan.h"

#include <memory>
#include <vector>

#include "io/channel.h"
#include "io/checked_file.h"
#include "report/plan_report.h"
#include "startup/start.h"

namespace kvalo {

void runPlan(Console& console, const PlanOrder& order) {
  const Plan plan = planOf(order.request);
  std::vector<DistinctFile> others;
  std::unique_ptr<OutputFile> file;
  if (order.output && *order.output != STANDARD_STREAM) {
    file = std::make_unique<OutputFile>(*order.output, *order.output);
    others.push_back({*order.output, "output file"});
  }
  std::unique_ptr<CheckedFile> csv;
  if (order.csvPath) {
    csv = *order.csvPath == STANDARD_STREAM
              ? std::make_unique<CheckedFile>(CheckedFile::STANDARD_OUTPUT, "CSV file", others)
              : std::make_unique<CheckedFile>(*order.csvPath, "CSV file", others);
  }
  Channel& reports = file ? static_cast<Channel&>(*file) : console.output();
  writePlanReport(reports, plan, REPORT_TITLE, currentTimeLine());
  reports.finish();
  if (csv) {
    csv->write(planCsv(plan));
    csv->close();
  }
}

}  // namespace kvalo
