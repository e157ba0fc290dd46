#include "report/run_output.h"

#include <utility>

namespace kvalo {

void RunOutputs::add(std::unique_ptr<RunOutput> output) {
  // The default report costs nothing more: the accurate figures only for an
  // output that shows them.
  if (output->needsAccurateFigures()) figures_ = Figures::WithAccurate;
  outputs_.push_back(std::move(output));
}

Figures RunOutputs::figuresNeeded() const { return figures_; }

void RunOutputs::add(const DataSet& dataSet, const Analysis& analysis) {
  for (const auto& output : outputs_) output->add(dataSet, analysis);
  if (watcher_) watcher_();
}

void RunOutputs::watch(std::function<void()> watcher) { watcher_ = std::move(watcher); }

void RunOutputs::finish() {
  // Each output leaves the list once it is finished: a fault in a later one
  // must not end it a second time.
  for (auto& output : outputs_) {
    output->finish();
    output.reset();
  }
  outputs_.clear();
}

std::vector<std::string> RunOutputs::endWithFault(
    const std::vector<std::string>& faultLines) noexcept {
  std::vector<std::string> further;
  for (auto& output : outputs_) {
    if (!output) continue;
    for (std::string& line : output->endWithFault(faultLines)) further.push_back(std::move(line));
    output.reset();
  }
  outputs_.clear();
  return further;
}

}  // namespace kvalo
