#include "io/keyboard.h"

#include "fault.h"
#include "io/platform.h"

namespace kvalo {

namespace {

constexpr int ESCAPE = 0x1B;
// A terminal sends the bytes of one key together; a byte that follows within
// this time belongs to the key, a later one is the next key press.
constexpr int KEY_SEQUENCE_WAIT_MS = 50;
constexpr int LONGEST_KEY_SEQUENCE = 32;
constexpr std::size_t READ_CHUNK = 4096;

[[noreturn]] void endOfInput() {
  raiseFault({" *** FAULT - end of input while waiting for a reply ***"});
}

[[noreturn]] void readFailure() {
  raiseFault({" *** FAULT - cannot read the keyboard (standard input) ***"});
}

bool isUtf8Continuation(int byte) { return byte >= 0x80 && byte <= 0xBF; }

int utf8ContinuationCount(int lead) {
  if (lead >= 0xC0 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF7) return 3;
  return 0;
}

}  // namespace

Keyboard::Keyboard(int fd, std::ostream* tied) : fd_(fd), tied_(tied), terminal_(isTerminal(fd)) {}

Keyboard::Keyboard(std::istream& in) : stream_(&in) {}

bool Keyboard::fill() {
  if (position_ == buffer_.size()) {
    buffer_.clear();
    position_ = 0;
  }
  if (tied_ != nullptr) tied_->flush();
  if (stream_ != nullptr) {
    char c;
    if (!stream_->get(c)) {
      if (stream_->bad()) readFailure();
      return false;
    }
    buffer_.push_back(c);
    return true;
  }
  char chunk[READ_CHUNK];
  const long count = readSome(fd_, chunk, sizeof chunk);
  if (count < 0) readFailure();
  if (count == 0) return false;
  buffer_.append(chunk, static_cast<std::size_t>(count));
  return true;
}

int Keyboard::nextByte() {
  if (position_ == buffer_.size() && !fill()) return -1;
  return static_cast<unsigned char>(buffer_[position_++]);
}

int Keyboard::peekByteWithin(int milliseconds) {
  if (position_ == buffer_.size() && (!readableWithin(fd_, milliseconds) || !fill())) return -1;
  return static_cast<unsigned char>(buffer_[position_]);
}

std::string Keyboard::readReply() {
  std::string line;
  for (;;) {
    const int byte = nextByte();
    if (byte < 0) {
      if (line.empty()) endOfInput();
      break;  // a last line without its line end is still a reply
    }
    if (byte == '\n') break;
    line.push_back(static_cast<char>(byte));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void Keyboard::waitForKey() {
  if (!terminal_) {
    nextByte();
    return;
  }
  // A console that hands over whole key presses rather than their bytes
  // answers with one; keys already read into the buffer answer first.
  if (position_ == buffer_.size() && waitForConsoleKeyPress(fd_)) return;
  KeyMode keyMode(fd_);
  const int first = nextByte();
  if (first >= 0) consumeRestOfKey(first);
}

// Cursor and function keys send ESC [ parameters final-byte (the Linux console
// also ESC [ [ letter) or ESC O letter; Alt with a key sends ESC and the key;
// a non-ASCII character comes as its UTF-8 bytes.
void Keyboard::consumeRestOfKey(int first) {
  if (first != ESCAPE) {
    consumeUtf8Rest(first);
    return;
  }
  const int second = takeByteWithin(KEY_SEQUENCE_WAIT_MS);
  if (second < 0) return;  // the Esc key alone
  if (second == 'O') {
    takeByteWithin(KEY_SEQUENCE_WAIT_MS);
    return;
  }
  if (second != '[') {
    consumeUtf8Rest(second);
    return;
  }
  if (peekByteWithin(KEY_SEQUENCE_WAIT_MS) == '[') {
    ++position_;
    takeByteWithin(KEY_SEQUENCE_WAIT_MS);
    return;
  }
  for (int i = 0; i < LONGEST_KEY_SEQUENCE; ++i) {
    const int byte = takeByteWithin(KEY_SEQUENCE_WAIT_MS);
    if (byte < 0 || (byte >= 0x40 && byte <= 0x7E)) return;  // the final byte ends it
  }
}

void Keyboard::consumeUtf8Rest(int lead) {
  for (int i = utf8ContinuationCount(lead); i > 0; --i) {
    if (!isUtf8Continuation(peekByteWithin(KEY_SEQUENCE_WAIT_MS))) return;
    ++position_;
  }
}

int Keyboard::takeByteWithin(int milliseconds) {
  const int byte = peekByteWithin(milliseconds);
  if (byte >= 0) ++position_;
  return byte;
}

}  // namespace kvalo
