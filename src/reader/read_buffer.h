#pragma once
// A data file's stream, read strictly forward through a large buffer: the
// readers take what they need where it lies and ask for more only when the
// buffer holds no more of it.

#include <cstddef>
#include <istream>
#include <memory>

namespace kvalo {

/// Characters the buffer holds: large enough that a data file reaches its
/// reader in few reads.
constexpr std::size_t READ_BUFFER_SIZE = 1 << 16;

/// Raises " *** FAULT - cannot read the data file ***".
[[noreturn]] void raiseReadFault();

/// The characters of a stream read and not taken yet.
class ReadBuffer {
 public:
  explicit ReadBuffer(std::istream& stream);

  /// The first character not taken yet.
  const char* first() const { return buffer_.get() + start_; }
  /// One past the last character read.
  const char* last() const { return buffer_.get() + end_; }
  /// Characters read and not taken yet.
  std::size_t available() const { return end_ - start_; }
  /// Whether the buffer is full of characters not taken yet.
  bool full() const { return available() == READ_BUFFER_SIZE; }
  /// Takes the characters before `to`, which lies within first() ... last().
  void takeUpTo(const char* to) { start_ = static_cast<std::size_t>(to - buffer_.get()); }

  /// Moves what is not taken yet to the front and reads more behind it;
  /// returns whether more came: false at the end of the file, or when the
  /// buffer is full. A failed read raises raiseReadFault when the reader needs
  /// what it did not get: everything before it is read as it would be
  /// character by character.
  bool refill();
  /// refill for a reader that looks ahead: a failed read only ends what it
  /// gets, and the next refill raises the fault.
  bool refillToLookAhead();

 private:
  bool readMore();

  std::istream& stream_;
  bool ended_ = false;
  bool failed_ = false;  // the last read failed after what it got
  std::unique_ptr<char[]> buffer_;
  std::size_t start_ = 0;  // the first character not taken yet
  std::size_t end_ = 0;    // one past the last character read
};

}  // namespace kvalo
