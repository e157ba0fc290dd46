#pragma once
// A file the run writes beside the console (the report, CSV, HTML): created
// or emptied only once it is known not to be a file the run must keep,
// written in binary through a buffer, and every failure to create, write or
// close it a fault " *** FAULT - cannot write the KIND NAME ***".

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kvalo {

/// A file the new file must not be, under any name, and what the fault calls it.
struct DistinctFile {
  std::string path;  // empty, or naming no file: nothing to compare
  std::string role;  // "data file", "output file"
};

/// One file written byte for byte as given.
class CheckedFile {
 public:
  /// Creates or empties the file at path; kind ("CSV file") and shownName
  /// (the path when empty) name it in the faults. A file that is one of
  /// mustDiffer is left as it was and raises
  /// " *** FAULT - KIND must differ from the ROLE ***".
  CheckedFile(const std::string& path, std::string kind,
              const std::vector<DistinctFile>& mustDiffer = {}, std::string shownName = "");
  /// Selects standard output, which is written the same way but left open.
  enum StandardOutput { STANDARD_OUTPUT };
  /// Writes to standard output, named "(standard output)"; the file behind it
  /// must not be one of mustDiffer either.
  CheckedFile(StandardOutput standardOutput, std::string kind,
              const std::vector<DistinctFile>& mustDiffer);
  /// Closes quietly: a fault is already on its way, and what was written
  /// before it stays in the file.
  ~CheckedFile();
  CheckedFile(const CheckedFile&) = delete;
  CheckedFile& operator=(const CheckedFile&) = delete;

  /// Adds bytes; they reach the file a buffer at a time, or at flush or close.
  /// Raises the write fault after a failed write or a close.
  void write(std::string_view bytes);
  /// Writes without raising, for a run that is already ending in a fault;
  /// false, the file closed, when the write failed.
  bool writeQuietly(std::string_view bytes) noexcept;
  /// Hands every byte written so far to the file.
  void flush();
  /// Flushes and closes, raising the write fault if the data did not reach
  /// the file; closing a closed file does nothing.
  void close();
  /// Closes without raising; false when the data may not have reached the file.
  bool closeQuietly() noexcept;
  bool isOpen() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }
  /// Closes quietly and raises the write fault.
  [[noreturn]] void fail();

 private:
  bool writePending() noexcept;

  std::FILE* file_ = nullptr;
  std::string path_;
  std::string kind_;
  std::string shownName_;
  std::string pending_;  // bytes not yet handed to the file
  bool standardOutput_ = false;
};

}  // namespace kvalo
