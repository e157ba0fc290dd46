#include "io/channel.h"

#include <cstdlib>
#include <iostream>

#include "fault.h"
#include "io/platform.h"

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
    : screen_(*this, out, SCREEN_FAULT), errors_(*this, err, ERRORS_FAULT) {}

Channel& Console::screen() { return screen_; }
Channel& Console::errors() { return errors_; }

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

namespace {

std::string_view withoutTrailingBlanks(std::string_view text) {
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace

OutputFile::OutputFile(const std::string& path, std::string_view displayName,
                       const std::vector<DistinctFile>& mustDiffer)
    : file_(path, "output file", mustDiffer, std::string(withoutTrailingBlanks(displayName))) {}

void OutputFile::writeLine(std::string_view line) {
  file_.write(line);
  file_.write("\r\n");
}

}  // namespace kvalo
