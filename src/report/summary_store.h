#pragma once
// The rows of the summary table, kept from the first data set of the run to
// the last, packed in a record store: past the first rows they wait in a
// temporary file, so memory stays flat however long the data file is.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data_set.h"
#include "io/platform.h"
#include "report/record_store.h"

namespace kvalo {

/// Characters of a data set's label that the summary shows.
constexpr int SUMMARY_LABEL_LENGTH = 10;

/// Bytes of a row as kept: the label's characters, the case, which figures
/// exist and the ends of the interval in one byte, then the three doubles'
/// bytes, with no padding between them.
constexpr std::size_t PACKED_ROW_SIZE = SUMMARY_LABEL_LENGTH + 1 + 3 * sizeof(double);

/// What the summary prints of one data set.
struct SummaryEntry {
  char label[SUMMARY_LABEL_LENGTH] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  EstimateCase estimateCase = EstimateCase::Normal;
  double estimate = 0;    // Normal only; in reported units the bound of a censored result too
  double lowerLimit = 0;  // not read without positives
  double upperLimit = 0;  // not read without negatives
  /// Whether each figure exists where the case has it: in reported units a
  /// figure can be missing (reported.h); the report's own always exist.
  bool hasEstimate = true;
  bool hasLower = true;
  bool hasUpper = true;
  /// Under an imperfect test the interval can reach 0 or the top of the scale.
  bool lowerAtEnd = false;
  bool upperAtEnd = false;
  /// The accurate figures, whose proportions beyond ten decimals show as words.
  bool accurate = false;

  /// The label's characters as a text of SUMMARY_LABEL_LENGTH.
  std::string_view labelText() const { return {label, SUMMARY_LABEL_LENGTH}; }
};

/// The summary rows of a run, in the order the data sets were read.
class SummaryStore {
 public:
  using SpillOpener = RecordStore::SpillOpener;

  /// Keeps memoryBlocks blocks of rowsPerBlock rows in memory, the rest in the
  /// temporary file (openTemporaryFile by default).
  explicit SummaryStore(int rowsPerBlock = 4096, int memoryBlocks = 16,
                        SpillOpener openSpill = openTemporaryFile);

  /// Keeps one row.
  void append(const SummaryEntry& entry);
  /// Rows kept so far.
  std::size_t size() const { return records_.size(); }
  /// Hands every row to visit, in the order appended. A failed read of the
  /// temporary file raises " *** FAULT - cannot read back the summary rows ***".
  template <class Visit>
  void forEach(Visit&& visit) {
    records_.forEach([&](const char* row) { visit(unpack(row)); }, READ_BACK_FAULT);
  }

 private:
  static SummaryEntry unpack(const char* row);
  static const std::vector<std::string> READ_BACK_FAULT;

  RecordStore records_;
};

}  // namespace kvalo
