#pragma once
// The summary of results at the end of a run: for every data set, in the
// order read, the first ten characters of its label, the estimate and the
// two confidence limits, as the data-set reports gave them.

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "data_set.h"

namespace kvalo {

class Channel;

/// Estimate of a data set without positives: its estimate is 0.
constexpr double ZERO_ESTIMATE_MARK = -1.0;
/// Estimate of a data set whose every sample was positive: its estimate is infinite.
constexpr double INFINITE_ESTIMATE_MARK = -2.0;
/// Characters of a label the summary shows.
constexpr int SUMMARY_LABEL_LENGTH = 10;

/// What the summary prints of one data set; a limit the case lacks reads 0.
struct SummaryRow {
  std::array<char, SUMMARY_LABEL_LENGTH> label{};
  double estimate = 0;  // lambda or proportion, or one of the two marks
  double lowerLimit = 0;
  double upperLimit = 0;
};

/// The rows of the whole run, without a limit on their number.
class SummaryTable {
 public:
  /// Keeps a data set's row: the first ten characters of its label (blank
  /// padded) and the three values as reported.
  void add(std::string_view label, double estimate, double lowerLimit, double upperLimit);
  const std::vector<SummaryRow>& rows() const { return rows_; }

 private:
  std::vector<SummaryRow> rows_;
};

/// Writes the heading, the column heads, one row per data set and the closing
/// rule; trimming faults go to faultChannel.
void writeSummary(Channel& out, Channel& faultChannel, EstimationMode mode,
                  const SummaryTable& table);

}  // namespace kvalo
