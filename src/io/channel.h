#pragma once
// The destinations of rendered lines. The console shows a line by moving to a
// new line and showing all but its first (control) character, with no line
// break after it, so the cursor stays behind a prompt. The output file holds
// every line unchanged, first column included, ended by CR LF.

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "io/checked_file.h"
#include "text/field_editing.h"

namespace kvalo {

/// A destination of whole lines.
class Channel : public LineSink {
 public:
  ~Channel() override = default;
  /// Writes one rendered line, control column included.
  virtual void writeLine(std::string_view line) = 0;
  /// Renders a layout and writes its lines in order.
  void write(const Layout& layout, Values values = {});
  /// Room for one line of at most `columns` characters straight in the
  /// channel's own buffer, where the caller may edit it before it ends it
  /// with endLine; null when the channel has no buffer or the line cannot fit.
  char* lineSpace(std::size_t columns);
  /// Ends the line written at the room lineSpace gave, at `end`.
  void endLine(char* end);
  /// Hands everything written to its destination, raising the channel's
  /// fault when it did not get there; a console line needs nothing more.
  virtual void finish() {}

 protected:
  /// For a channel whose lines end in CR LF and gather in a buffer of its own:
  /// lines are rendered straight into [cursor_, limit_) when they fit, with
  /// no copy and no call per line; drain() makes room.
  char* cursor_ = nullptr;
  char* limit_ = nullptr;
  /// Writes out what the buffer holds, so that it is empty again.
  virtual void drain() {}

 private:
  void takeLine(std::string_view line) final { writeLine(line); }
  /// Room for `columns` characters at cursor_, draining when needed; false when
  /// the channel has no buffer or the buffer is too small.
  bool makeRoom(std::size_t columns);
  std::string lineBuffer_;  // reused by every write, so rendering does not allocate
};

/// A sink that drops every line: the warnings of a form of the run that gives none.
class DiscardedLines : public LineSink {
 public:
  void takeLine(std::string_view /*line*/) override {}
};

/// Standard output and standard error, both in the console line convention.
class Console {
 public:
  /// The console on the two streams.
  Console(std::ostream& out, std::ostream& err);
  ~Console() = default;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Channel& screen();  ///< standard output: dialogue, screen reports, pause, completion
  Channel& errors();  ///< standard error: faults, trimming faults, input/output errors
  /// Standard output as plain text for a program that reads it: each line
  /// without its control column, ended by LF; buffered, so flushOutput ends it.
  Channel& output();
  /// Flushes standard output, raising its input/output fault when that fails.
  void flushOutput();
  /// The command-line form's warnings: each line taken is written on standard
  /// error as "kvalo: warning: LINE", a line of its own and ended.
  LineSink& warnings() { return warnings_; }
  /// Writes a fault's lines on standard error; never raises, as main calls it
  /// while handling a fault.
  void writeError(const std::vector<std::string>& lines);
  /// Writes a usage error found during the run on standard error, as the
  /// command line's own: "kvalo: PROBLEM" and "Try 'kvalo --help'.", each a
  /// line of its own; never raises.
  void writeUsageError(std::string_view problem);
  /// Ends the last console line with one "\n" on its stream; returns status,
  /// or EXIT_FAILURE when the console could not be written.
  int finish(int status);

  /// Whether standard output is a terminal (main sets it; tests leave it false).
  void setTerminal(bool terminal) { terminal_ = terminal; }
  /// CLRSCR: an empty screen with the cursor at the top left, when standard
  /// output is a terminal; a file or pipe keeps clean text. The process's own
  /// console is cleared through its interface where it has one.
  void clearScreen();

 private:
  void writeControl(std::string_view bytes);

  // One of the two streams; every line is flushed at once, so a prompt shows
  // before the keyboard is read and a failed write is seen where it happens.
  class Stream : public Channel {
   public:
    Stream(Console& console, std::ostream& stream, const char* faultText)
        : console_(console), stream_(stream), faultText_(faultText) {}
    void writeLine(std::string_view line) override;
    std::ostream& stream() { return stream_; }
    [[noreturn]] void fail() const;

   private:
    Console& console_;
    std::ostream& stream_;
    const char* faultText_;
  };

  class Warnings : public LineSink {
   public:
    explicit Warnings(Console& console) : console_(console) {}
    void takeLine(std::string_view line) override;

   private:
    Console& console_;
  };

  class Plain : public Channel {
   public:
    explicit Plain(Console& console) : console_(console) {}
    void writeLine(std::string_view line) override;
    void finish() override { console_.flushOutput(); }

   private:
    Console& console_;
  };

  Stream& other(const Stream& stream) { return &stream == &screen_ ? errors_ : screen_; }
  /// Writes text as a line of its own on standard error; false when it could
  /// not be written.
  bool writeOwnLine(std::string_view text);
  void writeConsoleLine(Stream& stream, std::string_view line);

  Stream screen_;
  Stream errors_;
  Plain output_;
  Warnings warnings_;
  Stream* last_ = nullptr;          // the stream that received the last console line
  bool errorsAtLineStart_ = false;  // a warning ended standard error's last line
  bool terminal_ = false;
};

/// The report file: lines as rendered, ended by CR LF. A failed write or close
/// raises " *** FAULT - cannot write the output file NAME ***".
class OutputFile : public Channel {
 public:
  /// The bytes of report gathered before they are written: large enough that
  /// a report reaches the file in few system calls, small enough to stay in
  /// the processor's cache, from which the kernel copies it.
  static constexpr std::size_t BUFFER_SIZE = 1 << 17;

  /// Creates or truncates the file at path; displayName is the NAME of the fault.
  /// A file that cannot be created raises the same fault; a file that is one
  /// of mustDiffer is left as it was and raises
  /// " *** FAULT - output file must differ from the ROLE ***".
  OutputFile(const std::string& path, std::string_view displayName,
             const std::vector<DistinctFile>& mustDiffer = {});
  /// Writes to a file already opened and emptied (by OutputFiles).
  explicit OutputFile(CheckedFile file);
  /// Writes what the buffer holds without reporting: a fault is already on
  /// its way, and the reports written before it stay in the file.
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void writeLine(std::string_view line) override;
  /// Flushes and closes, raising the write fault if the data did not reach the file.
  void close();
  void finish() override { close(); }

 private:
  [[noreturn]] void fail();
  void drain() override;

  CheckedFile file_;
  std::unique_ptr<char[]> buffer_;  // lines not yet written, each ended by CR LF
};

}  // namespace kvalo
