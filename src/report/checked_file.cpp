#include "report/checked_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "fault.h"

namespace kvalo {
namespace {

constexpr mode_t NEW_FILE_PERMISSIONS = 0666;  // narrowed by the umask

const DistinctFile* sameFile(const struct stat& status,
                             const std::vector<DistinctFile>& mustDiffer) {
  for (const DistinctFile& other : mustDiffer) {
    struct stat otherStatus {};
    if (!other.path.empty() && stat(other.path.c_str(), &otherStatus) == 0 &&
        status.st_dev == otherStatus.st_dev && status.st_ino == otherStatus.st_ino)
      return &other;
  }
  return nullptr;
}

}  // namespace

CheckedFile::CheckedFile(const std::string& path, std::string kind,
                         const std::vector<DistinctFile>& mustDiffer)
    : path_(path), kind_(std::move(kind)) {
  // Opened without truncating, so that a file it must not be is seen on the
  // open file itself and left as it was.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, NEW_FILE_PERMISSIONS);
  if (fd < 0) fail();
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    ::close(fd);
    fail();
  }
  if (const DistinctFile* same = sameFile(status, mustDiffer)) {
    ::close(fd);
    raiseFault({" *** FAULT - " + kind_ + " must differ from the " + same->role + " ***"});
  }
  // A pipe or a terminal has nothing to truncate.
  if (S_ISREG(status.st_mode) && ftruncate(fd, 0) != 0) {
    ::close(fd);
    fail();
  }
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    ::close(fd);
    fail();
  }
}

CheckedFile::CheckedFile(StandardOutput /*standardOutput*/, std::string kind,
                         const std::vector<DistinctFile>& mustDiffer)
    : path_("(standard output)"), kind_(std::move(kind)), standardOutput_(true) {
  // Standard output redirected to the data or the output file would mix this
  // output into it; a pipe or a terminal is never one of them.
  struct stat status {};
  if (fstat(STDOUT_FILENO, &status) == 0)
    if (const DistinctFile* same = sameFile(status, mustDiffer))
      raiseFault({" *** FAULT - " + kind_ + " must differ from the " + same->role + " ***"});
  file_ = stdout;
}

CheckedFile::~CheckedFile() { closeQuietly(); }

void CheckedFile::fail() {
  closeQuietly();
  raiseFault({" *** FAULT - cannot write the " + kind_ + " " + path_ + " ***"});
}

void CheckedFile::write(std::string_view bytes) {
  if (file_ == nullptr) fail();  // written after close, or after a failed write
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) fail();
}

bool CheckedFile::writeQuietly(std::string_view bytes) noexcept {
  if (file_ == nullptr) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size()) return true;
  closeQuietly();
  return false;
}

void CheckedFile::flush() {
  if (file_ == nullptr) fail();
  if (std::fflush(file_) != 0) fail();
}

void CheckedFile::close() {
  if (file_ == nullptr) return;  // closed already
  if (!closeQuietly()) fail();
}

bool CheckedFile::closeQuietly() noexcept {
  if (file_ == nullptr) return true;
  const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  const bool closed = standardOutput_ || std::fclose(file_) == 0;
  file_ = nullptr;
  return flushed && closed;
}

}  // namespace kvalo
