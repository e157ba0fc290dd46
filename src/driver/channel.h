#pragma once
// The destinations of rendered lines. The console shows a line by moving to a
// new line and showing all but its first (control) character, with no line
// break after it, so the cursor stays behind a prompt. The output file holds
// every line unchanged, first column included, ended by CR LF.

#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/field_editing.h"

namespace kvalo {

/// A destination of whole lines.
class Channel {
 public:
  virtual ~Channel() = default;
  /// Writes one rendered line, control column included.
  virtual void writeLine(std::string_view line) = 0;
  /// Renders a layout and writes its lines in order.
  void write(const Layout& layout, Values values = {});
};

/// Standard output and standard error, both in the console line convention.
class Console {
 public:
  Console(std::ostream& out, std::ostream& err);
  Channel& screen();  ///< standard output: dialogue, screen reports, pause, completion
  Channel& errors();  ///< standard error: faults, trimming faults, input/output errors
  /// Writes a fault's lines on standard error.
  void writeError(const std::vector<std::string>& lines);
  /// Ends the last console line with one "\n" on its stream; returns status.
  int finish(int status);
  // (implementation details private)
};

/// The report file: lines as rendered, ended by CR LF. A failed write or close
/// raises " *** FAULT - cannot write the output file NAME ***".
class OutputFile : public Channel {
 public:
  /// Creates or truncates the file at path; displayName is the NAME of the fault.
  OutputFile(const std::string& path, std::string displayName);
  void writeLine(std::string_view line) override;
  /// Flushes and closes, raising the write fault if the data did not reach the file.
  void close();
};

}  // namespace kvalo
