#pragma once
// A file the program writes beside the console: created or emptied only once
// it is known not to be a file the run must keep, written through a buffer,
// and every failure to create, write or close it a fault.

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kvalo {

/// A file that a new file must not be, under any name, and the fault line
/// raised when it is.
struct MustDiffer {
  std::string path;       // empty, or naming no file: nothing to compare
  std::string faultLine;  // " *** FAULT - ... ***"
};

/// A file written in binary, byte for byte as given.
class CheckedFile {
 public:
  /// Creates or empties the file at path. A file that is one of mustDiffer is
  /// left as it was and raises that entry's fault; a file that cannot be
  /// created raises failLine, as does every later failed write or close.
  CheckedFile(const std::string& path, std::string failLine,
              const std::vector<MustDiffer>& mustDiffer = {});
  /// Writes what is pending and closes without reporting: a fault is already
  /// on its way, and what was written before it stays in the file.
  ~CheckedFile();
  CheckedFile(const CheckedFile&) = delete;
  CheckedFile& operator=(const CheckedFile&) = delete;

  /// Adds bytes; they reach the file a buffer at a time, or at flush or close.
  void write(std::string_view bytes);
  /// Hands every byte written so far to the file.
  void flush();
  /// Flushes and closes, raising failLine if the data did not reach the file;
  /// closing a closed file does nothing.
  void close();

 private:
  [[noreturn]] void fail();
  void writePending();

  std::FILE* file_ = nullptr;
  std::string failLine_;
  std::string pending_;  // bytes not yet handed to the file
};

}  // namespace kvalo
