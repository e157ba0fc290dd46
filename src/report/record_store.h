#pragma once
// Fixed-size records kept from the first data set of a run to the last. A
// machine-written data file can hold millions of data sets, so past the first
// records, which stay in memory, full blocks of records go to an anonymous
// temporary file and are read back in order at the end of the run: memory
// stays flat however long the file is. When no temporary file can be had, or
// writing to it fails, the records stay in memory instead.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "io/platform.h"

namespace kvalo {

/// Records of recordSize bytes, in the order appended.
class RecordStore {
 public:
  /// Opens the temporary file for records past the first ones; openTemporaryFile by default.
  using SpillOpener = std::function<std::FILE*()>;

  /// Keeps memoryBlocks blocks of recordsPerBlock records in memory, the rest in
  /// the temporary file.
  RecordStore(std::size_t recordSize, int recordsPerBlock, int memoryBlocks,
              SpillOpener openSpill = openTemporaryFile);
  ~RecordStore();
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  /// The space of the next record, to be filled before the next call of commit.
  char* next() { return current_.get() + static_cast<std::size_t>(currentCount_) * recordSize_; }
  /// Keeps the record written at next().
  void commit();
  /// Records kept so far.
  std::size_t size() const { return count_; }
  /// Hands every record to visit, in the order kept. A failed read of the
  /// temporary file raises faultLines.
  template <class Visit>
  void forEach(Visit&& visit, const std::vector<std::string>& faultLines) {
    BlockReader reader(*this, faultLines);
    int count = 0;
    while (const char* records = reader.next(count))
      for (int i = 0; i < count; ++i) visit(records + static_cast<std::size_t>(i) * recordSize_);
  }

 private:
  using Records = std::unique_ptr<char[]>;  // recordsPerBlock_ packed records

  /// The blocks in order, read back from the file where they went there.
  class BlockReader {
   public:
    BlockReader(RecordStore& store, const std::vector<std::string>& faultLines);
    /// The next block's records and their count, or nullptr after the last.
    const char* next(int& count);

   private:
    RecordStore& store_;
    const std::vector<std::string>& faultLines_;
    Records buffer_;
    std::size_t block_ = 0;
    bool currentDone_ = false;
  };

  std::size_t blockBytes() const;
  void finishBlock();
  bool spill(const char* records);

  const std::size_t recordSize_;
  const int recordsPerBlock_;
  const int memoryBlocks_;
  SpillOpener openSpill_;
  std::size_t count_ = 0;
  std::vector<Records> blocks_;  // the full blocks in order; empty: that block is in the file
  int blocksInMemory_ = 0;
  Records current_;  // the block being filled
  int currentCount_ = 0;
  std::FILE* spillFile_ = nullptr;
  bool spillFailed_ = false;
};

}  // namespace kvalo
