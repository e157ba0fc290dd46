#pragma once
// A data file's stream, read strictly forward through a large buffer: the
// readers take what they need where it lies and ask for more only when the
// buffer holds no more of it. A NUL byte makes the file no text file: the
// readers get what stands before it, and a fault when they ask for more.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <utility>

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
  /// character by character. So does a NUL byte, with
  /// " *** FAULT - the data file is not text: line N holds a NUL byte ***",
  /// N counted from 1 by the line ends before it.
  bool refill();
  /// refill for a reader that looks ahead: a failed read or a NUL byte only
  /// ends what it gets, and the next refill raises the fault.
  bool refillToLookAhead();
  /// Takes a UTF-8 byte-order mark at the start of the stream, which is no
  /// text of the data; reads ahead no further than the mark's length.
  void skipByteOrderMark();
  /// Who phrases the NUL byte's fault, in its reader's words: called with the
  /// line, it raises the fault (the plain one is raised when it returns).
  void onNotText(std::function<void(std::uint64_t line)> raise) { notText_ = std::move(raise); }

 private:
  bool readMore();
  [[noreturn]] void raiseNotText() const;

  std::istream& stream_;
  bool ended_ = false;
  bool failed_ = false;                   // the last read failed after what it got
  std::uint64_t lineEnds_ = 0;            // LFs read so far
  std::optional<std::uint64_t> nulLine_;  // the line of the first NUL byte, once read
  std::function<void(std::uint64_t)> notText_;
  std::unique_ptr<char[]> buffer_;
  std::size_t start_ = 0;  // the first character not taken yet
  std::size_t end_ = 0;    // one past the last character read
};

}  // namespace kvalo
