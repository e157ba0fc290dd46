#pragma once
// What a run writes: every output (the report, the CSV file, the HTML page)
// takes each data set's one analysis as it comes, ends when the run ends, and
// shows a fault that ends the run early where it can. A new output is a class
// of this interface and one line where the run lists its outputs.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data_set.h"
#include "estimation/analysis.h"

namespace kvalo {

/// One output of the run.
class RunOutput {
 public:
  virtual ~RunOutput() = default;
  /// Whether it shows the accurate figures, which are then computed for every data set.
  virtual bool needsAccurateFigures() const = 0;
  /// Renders one data set.
  virtual void add(const DataSet& dataSet, const Analysis& analysis) = 0;
  /// Ends the output after the last data set, raising a fault if it could not be written.
  virtual void finish() = 0;
  /// Ends an output not finished when a fault ends the run, with the fault's
  /// lines where it shows them; returns the lines of a further fault when that
  /// could not be written. Never raises.
  virtual std::vector<std::string> endWithFault(
      const std::vector<std::string>& faultLines) noexcept = 0;
};

/// The outputs of a run, in the order they are given each data set. main owns
/// them, so that a fault that unwinds the run can still be handed to them.
class RunOutputs {
 public:
  /// Adds an output at the end of the list.
  void add(std::unique_ptr<RunOutput> output);
  /// The figures the outputs need computed.
  Figures figuresNeeded() const;
  /// Hands one data set to every output, then tells the watcher.
  void add(const DataSet& dataSet, const Analysis& analysis);
  /// Calls watcher after each data set has been handed to every output: the
  /// page's progress, and the end of each data set's part of every output.
  void watch(std::function<void()> watcher);
  /// Finishes every output, in order; none is left to end with a fault.
  void finish();
  /// Ends every output not finished with the fault's lines; returns the lines
  /// of the further faults of those that could not be written. Never raises.
  std::vector<std::string> endWithFault(const std::vector<std::string>& faultLines) noexcept;

 private:
  std::vector<std::unique_ptr<RunOutput>> outputs_;
  Figures figures_ = Figures::Classic;
  std::function<void()> watcher_;
};

}  // namespace kvalo
