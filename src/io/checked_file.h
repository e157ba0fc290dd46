#pragma once
// A file the run writes beside the console (the report, CSV, HTML): created
// or emptied only once it is known not to be a file the run must keep,
// written in binary through a buffer, and every failure to create, write or
// close it a fault " *** FAULT - cannot write the KIND NAME ***". The files
// of one run are opened together (OutputFiles), so that a run refused for one
// of them has emptied none.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/platform.h"

namespace kvalo {

/// A file the new file must not be, under any name, and what the fault calls it.
struct DistinctFile {
  std::string path;  // empty, or naming no file: nothing to compare
  std::string role;  // "data file", "output file"
};

/// One file written byte for byte as given.
class CheckedFile {
 public:
  /// The bytes the file gathers before it hands them on; a write of as many
  /// or more goes to the file on its own.
  static constexpr std::size_t BUFFER_SIZE = 1 << 16;

  /// Creates or empties the file at path; kind ("CSV file") and shownName
  /// (the path when empty) name it in the faults. A file that is one of
  /// mustDiffer is left as it was and raises
  /// " *** FAULT - KIND must differ from the ROLE ***".
  CheckedFile(const std::string& path, std::string kind,
              const std::vector<DistinctFile>& mustDiffer = {}, std::string shownName = "");
  /// Closes quietly: a fault is already on its way, and what was written
  /// before it stays in the file.
  ~CheckedFile();
  CheckedFile(CheckedFile&& other) noexcept;
  CheckedFile(const CheckedFile&) = delete;
  CheckedFile& operator=(const CheckedFile&) = delete;
  CheckedFile& operator=(CheckedFile&&) = delete;

  /// Adds bytes; they reach the file a buffer at a time, or at flush or close.
  /// Raises the write fault after a failed write or a close.
  void write(std::string_view bytes);
  /// Writes without raising, for a run that is already ending in a fault;
  /// false, the file closed, when the write failed.
  bool writeQuietly(std::string_view bytes) noexcept;
  /// Room for `bytes` bytes (at most BUFFER_SIZE) straight in the buffer, for
  /// text rendered in place and then ended with commit; what the buffer
  /// holds is handed to the file first when the room is not there. Raises
  /// the write fault as write does.
  char* room(std::size_t bytes) {
    if (file_ != nullptr && BUFFER_SIZE - used_ >= bytes) return buffer_.get() + used_;
    return roomAfterWriting(bytes);
  }
  /// Keeps the bytes written at the room given, up to end.
  void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }
  /// Hands every byte written so far to the file.
  void flush();
  /// Flushes and closes, raising the write fault if the data did not reach
  /// the file; closing a closed file does nothing.
  void close();
  /// Closes without raising; false when the data may not have reached the file.
  bool closeQuietly() noexcept;
  bool isOpen() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }
  /// The NAME of the write fault: the path, or "(standard output)".
  const std::string& shownName() const { return shownName_; }
  /// Closes quietly and raises the write fault.
  [[noreturn]] void fail();
  /// The write fault's lines: " *** FAULT - cannot write the KIND NAME ***".
  std::vector<std::string> writeFault() const;

 private:
  friend class OutputFiles;
  CheckedFile(std::FILE* file, std::string path, std::string kind, std::string shownName,
              bool standardOutput);
  bool writePending() noexcept;
  char* roomAfterWriting(std::size_t bytes);

  std::FILE* file_ = nullptr;
  std::string path_;
  std::string kind_;
  std::string shownName_;
  bool standardOutput_ = false;
  std::unique_ptr<char[]> buffer_;  // BUFFER_SIZE bytes, the first used_ not yet in the file
  std::size_t used_ = 0;
};

/// The files of a run, opened together. Each must differ from the inputs
/// (the data file) and from every file added before it, which is checked by
/// name, then again on the open file, which no renaming can swap any more;
/// standard output is one of them where an output goes there. Only when
/// every check has passed and every file has opened is any emptied: until
/// then a fault leaves every existing file as it was, and a file the opening
/// made is removed again.
class OutputFiles {
 public:
  /// The files every output must differ from.
  explicit OutputFiles(std::vector<DistinctFile> inputs);
  /// Closes the files opened and not taken; before open has succeeded, also
  /// removes those the opening made.
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;
  OutputFiles(OutputFiles&&) = delete;
  OutputFiles& operator=(OutputFiles&&) = delete;

  /// Adds the file at path; kind and shownName (the path, its control
  /// characters escaped, when empty) name it in the faults. Returns the
  /// number by which take() finds it.
  std::size_t add(const std::string& path, std::string kind, std::string shownName = "");
  /// Adds standard output, named "(standard output)". A standard output that
  /// was closed at the start raises
  /// " *** FAULT - standard output is closed: the KIND cannot be written ***".
  std::size_t addStandardOutput(std::string kind);
  /// Checks and opens every file added, then empties them. Raises
  /// " *** FAULT - KIND must differ from the ROLE ***" for a file that is an
  /// input or one added before it (ROLE its kind), and the write fault for
  /// one that cannot be opened or emptied.
  void open();
  /// The file added as number index, open; each is taken once, after open().
  CheckedFile take(std::size_t index);

 private:
  struct Entry {
    std::string path;
    std::string kind;
    std::string shownName;
    bool standardOutput = false;
    std::FILE* file = nullptr;
    bool created = false;  // made by open(): removed again when the opening fails
    std::optional<FileIdentity> identity;
  };

  /// The identity an entry has before it is opened, and once it is.
  static std::optional<FileIdentity> identityByName(const Entry& entry);
  /// The input or earlier entry that the identity of entry `index` matches.
  const std::string* sameAsEarlier(std::size_t index, const std::optional<FileIdentity>& identity,
                                   const std::vector<std::optional<FileIdentity>>& inputs) const;
  /// Closes every file opened and removes those made, then raises the fault.
  [[noreturn]] void abandon(std::vector<std::string> faultLines);
  void closeAll(bool removeMade) noexcept;

  std::vector<DistinctFile> inputs_;
  std::vector<Entry> entries_;
  bool opened_ = false;
};

}  // namespace kvalo
