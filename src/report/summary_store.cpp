#include "report/summary_store.h"

#include <cstring>
#include <utility>

#include "fault.h"

namespace kvalo {
namespace {

// A row as stored: the label's characters, the case in one byte, then the
// three doubles' bytes, with no padding between them.
constexpr std::size_t PACKED_ROW_SIZE = SUMMARY_LABEL_LENGTH + 1 + 3 * sizeof(double);

void pack(const SummaryEntry& entry, char* row) {
  std::memcpy(row, entry.label, SUMMARY_LABEL_LENGTH);
  row += SUMMARY_LABEL_LENGTH;
  *row++ = static_cast<char>(entry.estimateCase);
  for (const double value : {entry.estimate, entry.lowerLimit, entry.upperLimit}) {
    std::memcpy(row, &value, sizeof value);
    row += sizeof value;
  }
}

SummaryEntry unpack(const char* row) {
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

std::unique_ptr<char[]> newBlock(int rows) {
  return std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(rows) * PACKED_ROW_SIZE);
}

[[noreturn]] void failReadBack() {
  raiseFault({" *** FAULT - cannot read back the summary rows ***"});
}

void visitBlock(const char* rows, int count,
                const std::function<void(const SummaryEntry&)>& visit) {
  for (int i = 0; i < count; ++i)
    visit(unpack(rows + static_cast<std::size_t>(i) * PACKED_ROW_SIZE));
}

}  // namespace

SummaryStore::SummaryStore(int rowsPerBlock, int memoryBlocks, SpillOpener openSpill)
    : rowsPerBlock_(rowsPerBlock),
      memoryBlocks_(memoryBlocks),
      openSpill_(std::move(openSpill)),
      current_(newBlock(rowsPerBlock)) {}

SummaryStore::~SummaryStore() {
  // The temporary file goes with its rows; a failed close loses nothing.
  if (spillFile_ != nullptr) static_cast<void>(std::fclose(spillFile_));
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
  const std::size_t bytes = blockBytes();
  // At the end also after the rows were read back. A block only partly
  // written stays at the end of the file, where no read reaches: nothing is
  // written after it.
  if (std::fseek(spillFile_, 0, SEEK_END) != 0 || std::fwrite(rows, 1, bytes, spillFile_) != bytes)
    spillFailed_ = true;
  return !spillFailed_;
}

void SummaryStore::forEach(const std::function<void(const SummaryEntry&)>& visit) {
  Rows buffer;
  if (spillFile_ != nullptr) {
    if (std::fseek(spillFile_, 0, SEEK_SET) != 0) failReadBack();
    buffer = newBlock(rowsPerBlock_);
  }
  const std::size_t bytes = blockBytes();
  for (const Rows& block : blocks_) {
    if (block) {
      visitBlock(block.get(), rowsPerBlock_, visit);
      continue;
    }
    if (std::fread(buffer.get(), 1, bytes, spillFile_) != bytes) failReadBack();
    visitBlock(buffer.get(), rowsPerBlock_, visit);
  }
  visitBlock(current_.get(), currentCount_, visit);
}

}  // namespace kvalo
