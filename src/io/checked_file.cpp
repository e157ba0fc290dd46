#include "io/checked_file.h"

#include <optional>

#include "fault.h"
#include "io/platform.h"

namespace kvalo {

namespace {

// Large enough that a report reaches the file in few system calls.
constexpr std::size_t BUFFER_SIZE = 1 << 16;

const MustDiffer* sameAsAny(const std::optional<FileIdentity>& identity,
                            const std::vector<MustDiffer>& mustDiffer) {
  if (!identity) return nullptr;
  for (const MustDiffer& other : mustDiffer)
    if (!other.path.empty() && identityOf(other.path) == identity) return &other;
  return nullptr;
}

}  // namespace

CheckedFile::CheckedFile(const std::string& path, std::string failLine,
                         const std::vector<MustDiffer>& mustDiffer)
    : failLine_(std::move(failLine)) {
  // By name first, so that the fault names the file it would be even when
  // that file cannot be opened for writing (a read-only data file).
  if (const MustDiffer* other = sameAsAny(identityOf(path), mustDiffer))
    raiseFault({other->faultLine});
  file_ = openForWritingKeepingContents(path);
  if (file_ == nullptr) fail();
  // Then on the open file itself, which no renaming can swap any more; only
  // after that may its contents go.
  if (const MustDiffer* other = sameAsAny(identityOf(file_), mustDiffer)) {
    std::fclose(file_);
    file_ = nullptr;
    raiseFault({other->faultLine});
  }
  if (!truncateOpenFile(file_)) fail();
  // The bytes gather in pending_, so the stream needs no buffer of its own.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  pending_.reserve(BUFFER_SIZE);
}

CheckedFile::~CheckedFile() {
  if (file_ == nullptr) return;
  std::fwrite(pending_.data(), 1, pending_.size(), file_);
  std::fclose(file_);
}

void CheckedFile::fail() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  raiseFault({failLine_});
}

void CheckedFile::write(std::string_view bytes) {
  if (file_ == nullptr) fail();  // written after close, or after a failed write
  if (pending_.size() + bytes.size() > BUFFER_SIZE) writePending();
  pending_.append(bytes);
}

void CheckedFile::writePending() {
  if (std::fwrite(pending_.data(), 1, pending_.size(), file_) != pending_.size()) fail();
  pending_.clear();
}

void CheckedFile::flush() {
  if (file_ == nullptr) fail();
  writePending();
  if (std::fflush(file_) != 0) fail();
}

void CheckedFile::close() {
  if (file_ == nullptr) return;  // closed already
  writePending();
  const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed || !closed) fail();
}

}  // namespace kvalo
