#include "io/channel.h"

#include <cstdlib>
#include <iostream>

#include "fault.h"

namespace kvalo {

namespace {

constexpr const char* SCREEN_FAULT = " *** FAULT - input/output error on standard output ***";
constexpr const char* ERRORS_FAULT = " *** FAULT - input/output error on standard error ***";

}  // namespace

void Channel::write(const Layout& layout, Values values) {
  renderEach(layout, values, lineBuffer_, *this);
}

Console::Console() : Console(std::cout, std::cerr) {}

Console::Console(std::ostream& out, std::ostream& err)
    : screen_(*this, out, SCREEN_FAULT), errors_(*this, err, ERRORS_FAULT), output_(*this) {}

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
  out << '\n';
  if (!line.empty()) out << line.substr(1);
  out.flush();
  if (out) last_ = &stream;
}

void Console::writeError(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) writeConsoleLine(errors_, line);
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
  if (terminal_) writeControl(CLEAR_SCREEN);
}

void Console::writeControl(std::string_view bytes) {
  errors_.stream().flush();
  screen_.stream() << bytes;
  screen_.stream().flush();
  if (!screen_.stream()) screen_.fail();
}

namespace {

// Large enough that a report reaches the file in few system calls.
constexpr std::size_t OUTPUT_BUFFER_SIZE = 1 << 16;

std::string withoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

OutputFile::OutputFile(const std::string& path, std::string displayName)
    : displayName_(withoutTrailingBlanks(std::move(displayName))) {
  // A name cut short by a NUL byte would open some other file.
  if (path.find('\0') != std::string::npos) fail();
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) fail();
  // The lines gather in pending_ and reach the file a buffer at a time, so
  // the stream needs no buffer of its own.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  pending_.reserve(OUTPUT_BUFFER_SIZE);
}

OutputFile::~OutputFile() {
  if (file_ == nullptr) return;
  // The reports written before a fault stay in the file.
  std::fwrite(pending_.data(), 1, pending_.size(), file_);
  std::fclose(file_);
}

void OutputFile::fail() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  raiseFault({" *** FAULT - cannot write the output file " + displayName_ + " ***"});
}

void OutputFile::writeLine(std::string_view line) {
  if (file_ == nullptr) fail();  // written after close, or after a failed write
  if (pending_.size() + line.size() + 2 > OUTPUT_BUFFER_SIZE) writePending();
  pending_.append(line).append("\r\n");
}

void OutputFile::writePending() {
  if (std::fwrite(pending_.data(), 1, pending_.size(), file_) != pending_.size()) fail();
  pending_.clear();
}

void OutputFile::close() {
  if (file_ == nullptr) return;  // closed already
  writePending();
  const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed || !closed) fail();
}

}  // namespace kvalo
