#include "io/checked_file.h"

#include <optional>
#include <utility>

#include "fault.h"
#include "io/platform.h"

namespace kvalo {

namespace {

// Large enough that a report reaches the file in few system calls.
constexpr std::size_t BUFFER_SIZE = 1 << 16;

const DistinctFile* sameAsAny(const std::optional<FileIdentity>& identity,
                              const std::vector<DistinctFile>& mustDiffer) {
  if (!identity) return nullptr;
  for (const DistinctFile& other : mustDiffer)
    if (!other.path.empty() && identityOf(other.path) == identity) return &other;
  return nullptr;
}

}  // namespace

CheckedFile::CheckedFile(const std::string& path, std::string kind,
                         const std::vector<DistinctFile>& mustDiffer, std::string shownName)
    : path_(path), kind_(std::move(kind)), shownName_(std::move(shownName)) {
  if (shownName_.empty()) shownName_ = path;
  auto refuse = [this](const DistinctFile& other) {
    raiseFault({" *** FAULT - " + kind_ + " must differ from the " + other.role + " ***"});
  };
  // By name first, so that the fault names the file it would be even when
  // that file cannot be opened for writing (a read-only data file).
  if (const DistinctFile* other = sameAsAny(identityOf(path), mustDiffer)) refuse(*other);
  file_ = openForWritingKeepingContents(path);
  if (file_ == nullptr) fail();
  // Then on the open file itself, which no renaming can swap any more; only
  // after that may its contents go.
  if (const DistinctFile* other = sameAsAny(identityOf(file_), mustDiffer)) {
    closeQuietly();
    refuse(*other);
  }
  if (!truncateOpenFile(file_)) fail();
  // The bytes gather in pending_, so the stream needs no buffer of its own.
  static_cast<void>(std::setvbuf(file_, nullptr, _IONBF, 0));  // a buffer would do too
  pending_.reserve(BUFFER_SIZE);
}

CheckedFile::CheckedFile(StandardOutput /*standardOutput*/, std::string kind,
                         const std::vector<DistinctFile>& mustDiffer)
    : path_("(standard output)"), kind_(std::move(kind)), shownName_(path_), standardOutput_(true) {
  // Standard output redirected to the data or the output file would mix
  // these bytes into it; a pipe or a terminal is never one of them.
  if (const DistinctFile* other = sameAsAny(identityOf(stdout), mustDiffer))
    raiseFault({" *** FAULT - " + kind_ + " must differ from the " + other->role + " ***"});
  file_ = stdout;
  pending_.reserve(BUFFER_SIZE);
}

CheckedFile::~CheckedFile() { closeQuietly(); }

void CheckedFile::fail() {
  closeQuietly();
  raiseFault({" *** FAULT - cannot write the " + kind_ + " " + shownName_ + " ***"});
}

bool CheckedFile::writePending() noexcept {
  const bool written = std::fwrite(pending_.data(), 1, pending_.size(), file_) == pending_.size();
  pending_.clear();
  return written;
}

void CheckedFile::write(std::string_view bytes) {
  if (!writeQuietly(bytes)) fail();
}

bool CheckedFile::writeQuietly(std::string_view bytes) noexcept {
  if (file_ == nullptr) return false;  // written after close, or after a failed write
  bool written = true;
  if (pending_.size() + bytes.size() > BUFFER_SIZE) written = writePending();
  // Within the reserved buffer nothing is allocated; more goes to the file at once.
  if (bytes.size() <= BUFFER_SIZE)
    pending_.append(bytes);
  else
    written = written && std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
  if (!written) closeQuietly();
  return written;
}

void CheckedFile::flush() {
  if (file_ == nullptr || !writePending() || std::fflush(file_) != 0) fail();
}

void CheckedFile::close() {
  if (file_ == nullptr) return;  // closed already
  if (!closeQuietly()) fail();
}

bool CheckedFile::closeQuietly() noexcept {
  if (file_ == nullptr) return true;
  const bool written = writePending();
  const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  const bool closed = standardOutput_ || std::fclose(file_) == 0;
  file_ = nullptr;
  return written && flushed && closed;
}

}  // namespace kvalo
