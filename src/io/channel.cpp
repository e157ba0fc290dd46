#include "io/channel.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <utility>

#include "fault.h"
#include "io/platform.h"
#include "text/text.h"

namespace kvalo {

namespace {

constexpr const char* SCREEN_FAULT = " *** FAULT - input/output error on standard output ***";
constexpr const char* ERRORS_FAULT = " *** FAULT - input/output error on standard error ***";

constexpr std::string_view FILE_LINE_END = "\r\n";

}  // namespace

bool Channel::makeRoom(std::size_t columns) {
  if (cursor_ == nullptr) return false;
  if (static_cast<std::size_t>(limit_ - cursor_) >= columns) return true;
  drain();
  return static_cast<std::size_t>(limit_ - cursor_) >= columns;
}

void Channel::write(const Layout& layout, Values values) {
  const std::size_t columns =
      columnsOf(layout, values) + static_cast<std::size_t>(layout.lineCount()) * 2;
  if (makeRoom(columns)) {
    cursor_ = renderDirect(cursor_, layout, values, FILE_LINE_END);
    return;
  }
  renderEach(layout, values, lineBuffer_, *this);
}

char* Channel::lineSpace(std::size_t columns) {
  return makeRoom(columns + FILE_LINE_END.size()) ? cursor_ : nullptr;
}

void Channel::endLine(char* end) {
  std::memcpy(end, FILE_LINE_END.data(), FILE_LINE_END.size());
  cursor_ = end + FILE_LINE_END.size();
}

Console::Console(std::ostream& out, std::ostream& err)
    : screen_(*this, out, SCREEN_FAULT),
      errors_(*this, err, ERRORS_FAULT),
      output_(*this),
      warnings_(*this) {}

Channel& Console::screen() { return screen_; }
Channel& Console::errors() { return errors_; }
Channel& Console::output() { return output_; }

// Not flushed line by line: a script reading the report needs whole buffers,
// and a console line on standard error flushes it first anyway.
void Console::Plain::writeLine(std::string_view line) {
  std::ostream& out = console_.screen_.stream();
  if (!line.empty()) out << line.substr(1);
  out << '\n';
  if (!out) console_.screen_.fail();
}

void Console::flushOutput() {
  screen_.stream().flush();
  if (!screen_.stream()) screen_.fail();
}

void Console::Stream::fail() const { raiseFault({faultText_}); }

void Console::Stream::writeLine(std::string_view line) {
  console_.writeConsoleLine(*this, line);
  if (!stream_) fail();
}

// The line's own move to a new line, then all but its control column. The
// other stream is flushed first so that a terminal shows both in order.
void Console::writeConsoleLine(Stream& stream, std::string_view line) {
  other(stream).stream().flush();
  std::ostream& out = stream.stream();
  // After a warning, standard error is at the start of a line already.
  if (&stream != &errors_ || !errorsAtLineStart_) out << '\n';
  if (&stream == &errors_) errorsAtLineStart_ = false;
  if (!line.empty()) out << line.substr(1);
  out.flush();
  if (out) last_ = &stream;
}

// A line of its own: a console line left open on standard error is ended
// first, and the line ends its own.
bool Console::writeOwnLine(std::string_view text) {
  screen_.stream().flush();
  std::ostream& out = errors_.stream();
  if (last_ == &errors_) {
    out << '\n';
    last_ = nullptr;
  }
  out << text << '\n';
  out.flush();
  errorsAtLineStart_ = true;
  return static_cast<bool>(out);
}

void Console::Warnings::takeLine(std::string_view line) {
  if (!console_.writeOwnLine("kvalo: warning: " + std::string(line))) console_.errors_.fail();
}

void Console::writeError(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) writeConsoleLine(errors_, line);
}

void Console::writeUsageError(std::string_view problem) {
  if (writeOwnLine("kvalo: " + std::string(problem))) writeOwnLine("Try 'kvalo --help'.");
}

int Console::finish(int status) {
  if (last_ != nullptr) {
    other(*last_).stream().flush();
    last_->stream() << '\n';
    last_->stream().flush();
  }
  if (status != EXIT_SUCCESS || (screen_.stream() && errors_.stream())) return status;
  // Output that did not reach its stream must not end as a success.
  if (!screen_.stream()) {
    errors_.stream() << '\n' << std::string_view(SCREEN_FAULT).substr(1) << '\n';
    errors_.stream().flush();
  }
  return EXIT_FAILURE;
}

void Console::clearScreen() {
  // Cursor to the top left corner, then erase the whole screen.
  constexpr std::string_view CLEAR_SCREEN = "\x1b[H\x1b[2J";
  if (!terminal_) return;
  if (&screen_.stream() == &std::cout) {
    errors_.stream().flush();
    std::cout.flush();
    if (clearConsoleScreen()) return;
  }
  writeControl(CLEAR_SCREEN);
}

void Console::writeControl(std::string_view bytes) {
  errors_.stream().flush();
  screen_.stream() << bytes;
  screen_.stream().flush();
  if (!screen_.stream()) screen_.fail();
}

OutputFile::OutputFile(const std::string& path, std::string_view displayName,
                       const std::vector<DistinctFile>& mustDiffer)
    : OutputFile(CheckedFile(path, "output file", mustDiffer,
                             std::string(withoutTrailingBlanks(displayName)))) {}

OutputFile::OutputFile(CheckedFile file)
    : file_(std::move(file)), buffer_(std::make_unique_for_overwrite<char[]>(BUFFER_SIZE)) {
  cursor_ = buffer_.get();
  limit_ = cursor_ + BUFFER_SIZE;
}

OutputFile::~OutputFile() {
  // The reports written before a fault stay in the file.
  if (cursor_ != nullptr)
    file_.writeQuietly({buffer_.get(), static_cast<std::size_t>(cursor_ - buffer_.get())});
}

void OutputFile::fail() {
  // Nothing more reaches the buffer: every write takes the line-by-line way,
  // which finds the file closed.
  cursor_ = limit_ = nullptr;
  file_.fail();
}

void OutputFile::writeLine(std::string_view line) {
  if (cursor_ == nullptr) fail();  // written after close, or after a failed write
  if (static_cast<std::size_t>(limit_ - cursor_) < line.size() + 2) drain();
  if (line.size() + 2 > BUFFER_SIZE) {  // a line longer than the buffer goes on its own
    if (!file_.writeQuietly(line)) fail();
    line = {};
  }
  if (!line.empty()) std::memcpy(cursor_, line.data(), line.size());
  cursor_ += line.size();
  std::memcpy(cursor_, "\r\n", 2);
  cursor_ += 2;
}

void OutputFile::drain() {
  if (cursor_ == nullptr) fail();
  const auto size = static_cast<std::size_t>(cursor_ - buffer_.get());
  cursor_ = buffer_.get();
  if (!file_.writeQuietly({buffer_.get(), size})) fail();
}

void OutputFile::close() {
  if (cursor_ == nullptr) return;  // closed already
  drain();
  cursor_ = limit_ = nullptr;
  file_.close();
}

}  // namespace kvalo
