#include "report/summary_store.h"

#include <cstring>
#include <utility>

#include "fault.h"

namespace kvalo {
namespace {

void pack(const SummaryEntry& entry, char* row) {
  std::memcpy(row, entry.label, SUMMARY_LABEL_LENGTH);
  row += SUMMARY_LABEL_LENGTH;
  *row++ = static_cast<char>(entry.estimateCase);
  for (const double value : {entry.estimate, entry.lowerLimit, entry.upperLimit}) {
    std::memcpy(row, &value, sizeof value);
    row += sizeof value;
  }
}

std::unique_ptr<char[]> newBlock(int rows) {
  return std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(rows) * PACKED_ROW_SIZE);
}

[[noreturn]] void failReadBack() {
  raiseFault({" *** FAULT - cannot read back the summary rows ***"});
}

}  // namespace

SummaryStore::SummaryStore(int rowsPerBlock, int memoryBlocks, SpillOpener openSpill)
    : rowsPerBlock_(rowsPerBlock),
      memoryBlocks_(memoryBlocks),
      openSpill_(std::move(openSpill)),
      current_(newBlock(rowsPerBlock)) {}

SummaryStore::~SummaryStore() {
  if (spillFile_ != nullptr) std::fclose(spillFile_);
}

std::size_t SummaryStore::blockBytes() const {
  return static_cast<std::size_t>(rowsPerBlock_) * PACKED_ROW_SIZE;
}

void SummaryStore::append(const SummaryEntry& entry) {
  pack(entry, current_.get() + static_cast<std::size_t>(currentCount_) * PACKED_ROW_SIZE);
  ++currentCount_;
  ++count_;
  if (currentCount_ == rowsPerBlock_) finishBlock();
}

void SummaryStore::finishBlock() {
  currentCount_ = 0;
  if (blocksInMemory_ >= memoryBlocks_ && spill(current_.get())) {
    blocks_.emplace_back();  // the buffer is filled again for the next block
    return;
  }
  blocks_.push_back(std::move(current_));
  ++blocksInMemory_;
  current_ = newBlock(rowsPerBlock_);
}

bool SummaryStore::spill(const char* rows) {
  if (spillFailed_) return false;
  if (spillFile_ == nullptr) {
    spillFile_ = openSpill_();
    // Unbuffered: a block is one large write, and a failed one shows at once,
    // while the block is still at hand, not at a later flush.
    if (spillFile_ == nullptr || std::setvbuf(spillFile_, nullptr, _IONBF, 0) != 0) {
      spillFailed_ = true;
      return false;
    }
  }
  const std::size_t size = blockBytes();
  // At the end also after the rows were read back. A block only partly
  // written stays at the end of the file, where no read reaches: nothing is
  // written after it.
  if (std::fseek(spillFile_, 0, SEEK_END) != 0 || std::fwrite(rows, 1, size, spillFile_) != size)
    spillFailed_ = true;
  return !spillFailed_;
}

SummaryEntry SummaryStore::unpack(const char* row) {
  SummaryEntry entry;
  std::memcpy(entry.label, row, SUMMARY_LABEL_LENGTH);
  row += SUMMARY_LABEL_LENGTH;
  entry.estimateCase = static_cast<EstimateCase>(*row++);
  for (double* value : {&entry.estimate, &entry.lowerLimit, &entry.upperLimit}) {
    std::memcpy(value, row, sizeof *value);
    row += sizeof *value;
  }
  return entry;
}

SummaryStore::BlockReader::BlockReader(SummaryStore& store) : store_(store) {
  if (store.spillFile_ == nullptr) return;
  if (std::fseek(store.spillFile_, 0, SEEK_SET) != 0) failReadBack();
  buffer_ = newBlock(store.rowsPerBlock_);
}

const char* SummaryStore::BlockReader::next(int& count) {
  if (block_ < store_.blocks_.size()) {
    const Rows& block = store_.blocks_[block_++];
    count = store_.rowsPerBlock_;
    if (block) return block.get();
    const std::size_t size = store_.blockBytes();
    if (std::fread(buffer_.get(), 1, size, store_.spillFile_) != size) failReadBack();
    return buffer_.get();
  }
  if (currentDone_) return nullptr;
  currentDone_ = true;
  count = store_.currentCount_;
  return store_.current_.get();
}

}  // namespace kvalo
