#pragma once
// The keyboard: typed replies and the single key press of a pause. Both read
// one input buffer, so replies and key presses piped into standard input are
// taken in the order they stand there.

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>

namespace kvalo {

class Keyboard {
 public:
  /// Reads the file descriptor directly (standard input is 0); when it is a
  /// terminal or console, a pause reads one key without echo. The tied
  /// stream, when given, is flushed before every read, so that a prompt shows
  /// before the program waits behind it.
  explicit Keyboard(int fd, std::ostream* tied = nullptr);
  /// Reads a stream that is not a terminal (replies prepared in advance).
  explicit Keyboard(std::istream& in);

  ~Keyboard() = default;
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  /// One typed line without its line end (a trailing CR dropped too); at end
  /// of input raises " *** FAULT - end of input while waiting for a reply ***".
  std::string readReply();

  /// Waits for exactly one key press, whose value is not used. On a terminal
  /// the rest of a multi-byte key (an escape sequence, a UTF-8 character) is
  /// consumed with it, and the terminal's or console's mode is restored
  /// afterwards, also on an interrupt; otherwise one byte is read, and at end
  /// of input nothing is waited for.
  void waitForKey();

 private:
  int nextByte();                        // -1 at end of input
  int peekByteWithin(int milliseconds);  // terminal only; -1 when none came in time
  int takeByteWithin(int milliseconds);  // as peekByteWithin, and the byte is consumed
  bool fill();                           // false at end of input
  void consumeRestOfKey(int first);
  void consumeUtf8Rest(int lead);

  int fd_ = -1;
  std::istream* stream_ = nullptr;
  std::ostream* tied_ = nullptr;
  bool terminal_ = false;
  std::string buffer_;
  std::size_t position_ = 0;
};

}  // namespace kvalo
