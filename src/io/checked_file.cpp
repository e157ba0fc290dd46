/*
 * Checks a run's output files against its inputs and each other, opens them as a group, and only
 * then empties them. Each one is handed over as a CheckedFile, which gathers bytes in a buffer and
 * writes them on. The order is add, open, take; a file that is not taken is closed by the group.
 * In both classes a null file pointer marks a file as closed or given away, and every closing path
 * tests it, so closing twice does no harm.
 */
#include "io/checked_file.h"

#include <cstring>
#include <utility>

#include "fault.h"
#include "text/utf8.h"

namespace kvalo {

namespace {

constexpr const char* STANDARD_OUTPUT_NAME = "(standard output)";

std::vector<std::string> differenceFault(const std::string& kind, const std::string& role) {
  return {" *** FAULT - " + kind + " must differ from the " + role + " ***"};
}

std::vector<std::string> writeFault(const std::string& kind, const std::string& shownName) {
  return {" *** FAULT - cannot write the " + kind + " " + shownName + " ***"};
}

// A group of one, so a single file passes the same checks as a whole run's. After take the group's
// entry is null, and its destructor leaves the returned file open.
CheckedFile openedAlone(const std::string& path, std::string kind,
                        const std::vector<DistinctFile>& mustDiffer, std::string shownName) {
  OutputFiles files(mustDiffer);
  const std::size_t self = files.add(path, std::move(kind), std::move(shownName));
  files.open();
  return files.take(self);
}

}  // namespace

CheckedFile::CheckedFile(const std::string& path, std::string kind,
                         const std::vector<DistinctFile>& mustDiffer, std::string shownName)
    : CheckedFile(openedAlone(path, std::move(kind), mustDiffer, std::move(shownName))) {}

CheckedFile::CheckedFile(std::FILE* file, std::string path, std::string kind, std::string shownName,
                         bool standardOutput)
    : file_(file),
      path_(std::move(path)),
      kind_(std::move(kind)),
      shownName_(std::move(shownName)),
      standardOutput_(standardOutput),
      buffer_(std::make_unique_for_overwrite<char[]>(BUFFER_SIZE)) {
  // The bytes gather in buffer_, so the stream needs no buffer of its own.
  if (!standardOutput_) static_cast<void>(std::setvbuf(file_, nullptr, _IONBF, 0));
}

// The source's null file_ makes its destructor do nothing, so the file is closed once, by the new
// owner.
CheckedFile::CheckedFile(CheckedFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      path_(std::move(other.path_)),
      kind_(std::move(other.kind_)),
      shownName_(std::move(other.shownName_)),
      standardOutput_(other.standardOutput_),
      buffer_(std::move(other.buffer_)),
      used_(std::exchange(other.used_, 0)) {}

// A failure here goes unreported; a caller that must know whether the data arrived calls close
// first.
CheckedFile::~CheckedFile() { closeQuietly(); }

void CheckedFile::fail() {
  closeQuietly();
  raiseFault(writeFault());
}

std::vector<std::string> CheckedFile::writeFault() const {
  return kvalo::writeFault(kind_, shownName_);
}

bool CheckedFile::writePending() noexcept {
  const bool written = used_ == 0 || std::fwrite(buffer_.get(), 1, used_, file_) == used_;
  // Dropped even after a failed write, so that the closing which follows does not send the same
  // bytes again.
  used_ = 0;
  return written;
}

// The slow path of room: with 65,000 bytes held and 1,000 asked for, only 536 are free, so the
// 65,000 go out and the room starts at the front of the buffer.
char* CheckedFile::roomAfterWriting(std::size_t bytes) {
  if (file_ == nullptr || bytes > BUFFER_SIZE) fail();  // written after close or a failed write
  if (!writePending()) fail();
  return buffer_.get();
}

void CheckedFile::write(std::string_view bytes) {
  if (!writeQuietly(bytes)) fail();
}

bool CheckedFile::writeQuietly(std::string_view bytes) noexcept {
  if (file_ == nullptr) return false;  // written after close, or after a failed write
  // Held bytes go out before new ones that do not fit, which keeps the order. With 65,530 held, 6
  // more just fill the buffer and stay there, while 10 more first send the 65,530.
  bool written = used_ + bytes.size() <= BUFFER_SIZE || writePending();
  // A buffer's worth or more goes to the file at once, with no copy.
  if (written && bytes.size() >= BUFFER_SIZE)
    written = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
  else if (written && !bytes.empty()) {
    // Not reached for an empty view, whose data may be null, which memcpy must not be given.
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  if (!written) closeQuietly();
  return written;
}

void CheckedFile::flush() {
  if (file_ == nullptr || !writePending() || std::fflush(file_) != 0) fail();
}

void CheckedFile::close() {
  if (file_ == nullptr) return;  // closed already
  // closeQuietly has already let go of the file even when it fails, so fail only raises here, and
  // a later close returns at once.
  if (!closeQuietly()) fail();
}

// Each step runs even if an earlier one failed, so the file is always released. The error flag is
// read before fclose, after which the stream may not be used. Standard output is flushed but stays
// open.
bool CheckedFile::closeQuietly() noexcept {
  if (file_ == nullptr) return true;
  const bool written = writePending();
  const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  const bool closed = standardOutput_ || std::fclose(file_) == 0;
  file_ = nullptr;
  return written && flushed && closed;
}

OutputFiles::OutputFiles(std::vector<DistinctFile> inputs) : inputs_(std::move(inputs)) {}

OutputFiles::~OutputFiles() { closeAll(!opened_); }

std::size_t OutputFiles::add(const std::string& path, std::string kind, std::string shownName) {
  // A fault is one line on a terminal, whatever the name holds.
  if (shownName.empty()) shownName = escapedControls(path);
  Entry entry;
  entry.path = path;
  entry.kind = std::move(kind);
  entry.shownName = std::move(shownName);
  entries_.push_back(std::move(entry));
  return entries_.size() - 1;
}

std::size_t OutputFiles::addStandardOutput(std::string kind) {
  // Asks about the start because on POSIX a descriptor that was closed then can since have been
  // given to another file.
  if (wasClosedAtStart(STANDARD_OUTPUT_DESCRIPTOR))
    raiseFault({" *** FAULT - standard output is closed: the " + kind + " cannot be written ***"});
  Entry entry;
  entry.path = entry.shownName = STANDARD_OUTPUT_NAME;
  entry.kind = std::move(kind);
  entry.standardOutput = true;
  entries_.push_back(std::move(entry));
  return entries_.size() - 1;
}

// Standard output's path is only a label, so its identity comes from the stream. Output redirected
// into a file that is also an entry is thus found out.
std::optional<FileIdentity> OutputFiles::identityByName(const Entry& entry) {
  if (entry.standardOutput) return identityOf(stdout);
  return identityOf(entry.path);
}

const std::string* OutputFiles::sameAsEarlier(
    std::size_t index, const std::optional<FileIdentity>& identity,
    const std::vector<std::optional<FileIdentity>>& inputs) const {
  // Two empty optionals compare equal, so without this two files that do not exist yet would pass
  // for the same one.
  if (!identity) return nullptr;
  for (std::size_t i = 0; i < inputs_.size(); ++i)
    if (inputs[i] == identity) return &inputs_[i].role;
  for (std::size_t i = 0; i < index; ++i)
    if (entries_[i].identity == identity) return &entries_[i].kind;
  return nullptr;
}

void OutputFiles::open() {
  std::vector<std::optional<FileIdentity>> inputs;
  for (const DistinctFile& input : inputs_)
    inputs.push_back(input.path.empty() ? std::nullopt : identityOf(input.path));
  // By name first, so that the fault names the file it would be even when
  // that file cannot be opened for writing (a read-only data file).
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    Entry& entry = entries_[i];
    // Empty for a file that does not exist yet. Nothing is open during this pass, so a fault needs
    // no clean-up.
    entry.identity = identityByName(entry);
    if (const std::string* role = sameAsEarlier(i, entry.identity, inputs))
      raiseFault(differenceFault(entry.kind, *role));
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    Entry& entry = entries_[i];
    entry.file =
        entry.standardOutput ? stdout : openForWritingKeepingContents(entry.path, &entry.created);
    if (entry.file == nullptr) {
      // A file opened for writing a moment ago, under this name or another,
      // cannot be opened again on every system: it is that file.
      if (const std::string* role = sameAsEarlier(i, identityOf(entry.path), inputs))
        abandon(differenceFault(entry.kind, *role));
      abandon(writeFault(entry.kind, entry.shownName));
    }
    // Replaces the identity found by name. Two entries for one new file both had none before; now
    // they share one, and the last pass sees it.
    entry.identity = identityOf(entry.file);
  }
  // Then on the open files themselves.
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (const std::string* role = sameAsEarlier(i, entries_[i].identity, inputs))
      abandon(differenceFault(entries_[i].kind, *role));
  // Only now may anything be lost.
  opened_ = true;
  // With opened_ set, a failure here closes the files but removes none, and those already
  // truncated stay empty.
  for (const Entry& entry : entries_)
    if (!entry.standardOutput && !truncateOpenFile(entry.file))
      raiseFault(writeFault(entry.kind, entry.shownName));
}

// The exchange passes ownership on, so closeAll skips this entry. An index that add never returned
// makes at() throw.
CheckedFile OutputFiles::take(std::size_t index) {
  Entry& entry = entries_.at(index);
  return {std::exchange(entry.file, nullptr), entry.path, entry.kind, entry.shownName,
          entry.standardOutput};
}

void OutputFiles::abandon(std::vector<std::string> faultLines) {
  closeAll(true);
  raiseFault(std::move(faultLines));
}

// Closed before removal, since some systems refuse to remove an open file. The identity check
// spares a different file that has taken the name meanwhile.
void OutputFiles::closeAll(bool removeMade) noexcept {
  for (Entry& entry : entries_) {
    if (entry.file == nullptr || entry.standardOutput) continue;
    static_cast<void>(std::fclose(entry.file));  // nothing was written to it
    entry.file = nullptr;
    // Only the file it made, if the name still reaches it.
    if (removeMade && entry.created && entry.identity && identityOf(entry.path) == entry.identity)
      static_cast<void>(std::remove(entry.path.c_str()));
  }
}

}  // namespace kvalo
