#pragma once
// The rows of the summary table, kept from the first data set of the run to
// the last. A machine-written data file can hold millions of data sets, so
// past the first rows, which stay in memory, full blocks of rows go to an
// anonymous temporary file and are read back in order when the summary is
// written: memory stays flat however long the file is. When no temporary
// file can be had, or writing to it fails, the rows stay in memory instead.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "data_set.h"
#include "io/platform.h"

namespace kvalo {

/// Characters of a data set's label that the summary shows.
constexpr int SUMMARY_LABEL_LENGTH = 10;

/// Bytes of a row as kept: the label's characters, the case in one byte, then
/// the three doubles' bytes, with no padding between them.
constexpr std::size_t PACKED_ROW_SIZE = SUMMARY_LABEL_LENGTH + 1 + 3 * sizeof(double);

/// What the summary prints of one data set.
struct SummaryEntry {
  char label[SUMMARY_LABEL_LENGTH] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  EstimateCase estimateCase = EstimateCase::Normal;
  double estimate = 0;    // Normal only
  double lowerLimit = 0;  // not read without positives
  double upperLimit = 0;  // not read without negatives

  /// The label's characters as a text of SUMMARY_LABEL_LENGTH.
  std::string_view labelText() const { return {label, SUMMARY_LABEL_LENGTH}; }
};

/// The summary rows of a run, in the order the data sets were read.
class SummaryStore {
 public:
  /// Opens the temporary file for rows past the first ones; openTemporaryFile by default.
  using SpillOpener = std::function<std::FILE*()>;

  /// Keeps memoryBlocks blocks of rowsPerBlock rows in memory, the rest in the
  /// temporary file.
  explicit SummaryStore(int rowsPerBlock = 4096, int memoryBlocks = 16,
                        SpillOpener openSpill = openTemporaryFile);
  ~SummaryStore();
  SummaryStore(const SummaryStore&) = delete;
  SummaryStore& operator=(const SummaryStore&) = delete;

  /// Keeps one row.
  void append(const SummaryEntry& entry);
  /// Rows kept so far.
  std::size_t size() const { return count_; }
  /// Hands every row to visit, in the order appended. A failed read of the
  /// temporary file raises " *** FAULT - cannot read back the summary rows ***".
  template <class Visit>
  void forEach(Visit&& visit) {
    BlockReader reader(*this);
    int count = 0;
    while (const char* rows = reader.next(count))
      for (int i = 0; i < count; ++i)
        visit(unpack(rows + static_cast<std::size_t>(i) * PACKED_ROW_SIZE));
  }

 private:
  using Rows = std::unique_ptr<char[]>;  // rowsPerBlock_ packed rows
  static SummaryEntry unpack(const char* row);

  /// The blocks of rows in order, read back from the file where they went there.
  class BlockReader {
   public:
    explicit BlockReader(SummaryStore& store);
    /// The next block's rows and their count, or nullptr after the last.
    const char* next(int& count);

   private:
    SummaryStore& store_;
    Rows buffer_;
    std::size_t block_ = 0;
    bool currentDone_ = false;
  };

  std::size_t blockBytes() const;
  void finishBlock();
  bool spill(const char* rows);

  const int rowsPerBlock_;
  const int memoryBlocks_;
  SpillOpener openSpill_;
  std::size_t count_ = 0;
  std::vector<Rows> blocks_;  // the full blocks in order; empty: that block is in the file
  int blocksInMemory_ = 0;
  Rows current_;  // the block being filled
  int currentCount_ = 0;
  std::FILE* spillFile_ = nullptr;
  bool spillFailed_ = false;
};

}  // namespace kvalo
