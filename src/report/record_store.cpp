#include "report/record_store.h"

#include <utility>

#include "fault.h"

namespace kvalo {
namespace {

std::unique_ptr<char[]> newBlock(std::size_t recordSize, int records) {
  return std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(records) * recordSize);
}

}  // namespace

RecordStore::RecordStore(std::size_t recordSize, int recordsPerBlock, int memoryBlocks,
                         SpillOpener openSpill)
    : recordSize_(recordSize),
      recordsPerBlock_(recordsPerBlock),
      memoryBlocks_(memoryBlocks),
      openSpill_(std::move(openSpill)),
      current_(newBlock(recordSize, recordsPerBlock)) {}

RecordStore::~RecordStore() {
  if (spillFile_ != nullptr) std::fclose(spillFile_);
}

std::size_t RecordStore::blockBytes() const {
  return static_cast<std::size_t>(recordsPerBlock_) * recordSize_;
}

void RecordStore::commit() {
  ++currentCount_;
  ++count_;
  if (currentCount_ == recordsPerBlock_) finishBlock();
}

void RecordStore::finishBlock() {
  currentCount_ = 0;
  if (blocksInMemory_ >= memoryBlocks_ && spill(current_.get())) {
    blocks_.emplace_back();  // the buffer is filled again for the next block
    return;
  }
  blocks_.push_back(std::move(current_));
  ++blocksInMemory_;
  current_ = newBlock(recordSize_, recordsPerBlock_);
}

bool RecordStore::spill(const char* records) {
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
  // At the end also after the records were read back. A block only partly
  // written stays at the end of the file, where no read reaches: nothing is
  // written after it.
  if (std::fseek(spillFile_, 0, SEEK_END) != 0 || std::fwrite(records, 1, size, spillFile_) != size)
    spillFailed_ = true;
  return !spillFailed_;
}

RecordStore::BlockReader::BlockReader(RecordStore& store,
                                      const std::vector<std::string>& faultLines)
    : store_(store), faultLines_(faultLines) {
  if (store.spillFile_ == nullptr) return;
  if (std::fseek(store.spillFile_, 0, SEEK_SET) != 0) raiseFault(faultLines_);
  buffer_ = newBlock(store.recordSize_, store.recordsPerBlock_);
}

const char* RecordStore::BlockReader::next(int& count) {
  if (block_ < store_.blocks_.size()) {
    const Records& block = store_.blocks_[block_++];
    count = store_.recordsPerBlock_;
    if (block) return block.get();
    const std::size_t size = store_.blockBytes();
    if (std::fread(buffer_.get(), 1, size, store_.spillFile_) != size) raiseFault(faultLines_);
    return buffer_.get();
  }
  if (currentDone_) return nullptr;
  currentDone_ = true;
  count = store_.currentCount_;
  return store_.current_.get();
}

}  // namespace kvalo
