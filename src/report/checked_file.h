#pragma once
// A file the run writes beside its report (CSV, HTML). It is checked against
// the files it must not be before anything of it is emptied, and every failed
// create, write or close raises " *** FAULT - cannot write the KIND NAME ***".

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kvalo {

/// A file the output must not be, under any name, and what the fault calls it.
struct DistinctFile {
  std::string path;  // empty, or naming no file: nothing to compare
  std::string role;  // "data file", "output file"
};

/// One output file, written through a buffer.
class CheckedFile {
 public:
  /// Selects standard output, which is left open.
  enum StandardOutput { STANDARD_OUTPUT };

  /// Creates or truncates the file at path; kind ("CSV file") names it in the
  /// faults. An existing file that is one of mustDiffer is left untouched and
  /// raises " *** FAULT - KIND must differ from the ROLE ***".
  CheckedFile(const std::string& path, std::string kind,
              const std::vector<DistinctFile>& mustDiffer);
  /// Writes to standard output, named "(standard output)" in the faults; it
  /// must not be one of mustDiffer either, which raises the same fault.
  CheckedFile(StandardOutput standardOutput, std::string kind,
              const std::vector<DistinctFile>& mustDiffer);
  /// Closes a file not closed yet without reporting: a fault is already on its way.
  ~CheckedFile();
  CheckedFile(const CheckedFile&) = delete;
  CheckedFile& operator=(const CheckedFile&) = delete;

  /// Adds bytes to the buffer; raises the write fault after a failed write or a close.
  void write(std::string_view bytes);
  /// Writes without raising, for a run that is already ending in a fault;
  /// false, the file closed, when the write failed.
  bool writeQuietly(std::string_view bytes) noexcept;
  /// Hands the buffer to the file, raising the write fault if that failed.
  void flush();
  /// Closes, raising the write fault if the data did not reach the file.
  void close();
  /// Closes without raising, for a run that is already ending in a fault;
  /// false when the data may not have reached the file.
  bool closeQuietly() noexcept;
  bool isOpen() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }

 private:
  [[noreturn]] void fail();

  std::FILE* file_ = nullptr;
  std::string path_;
  std::string kind_;
  bool standardOutput_ = false;
};

}  // namespace kvalo
