#include "reader/read_buffer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "fault.h"

namespace kvalo {

void raiseReadFault() { raiseFault({" *** FAULT - cannot read the data file ***"}); }

ReadBuffer::ReadBuffer(std::istream& stream)
    : stream_(stream), buffer_(std::make_unique_for_overwrite<char[]>(READ_BUFFER_SIZE)) {}

bool ReadBuffer::refill() {
  if (failed_) raiseReadFault();
  if (nulLine_) raiseNotText();
  const bool more = readMore();
  if (failed_ && !more) raiseReadFault();
  if (nulLine_ && !more) raiseNotText();
  return more;
}

bool ReadBuffer::refillToLookAhead() { return !failed_ && !nulLine_ && readMore(); }

void ReadBuffer::skipByteOrderMark() {
  constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
  while (available() < BYTE_ORDER_MARK.size() && refillToLookAhead()) {
  }
  if (std::string_view(first(), available()).starts_with(BYTE_ORDER_MARK))
    takeUpTo(first() + BYTE_ORDER_MARK.size());
}

void ReadBuffer::raiseNotText() const {
  if (notText_) notText_(*nulLine_);
  raiseFault({" *** FAULT - the data file is not text: line " + std::to_string(*nulLine_) +
              " holds a NUL byte ***"});
}

bool ReadBuffer::readMore() {
  if (ended_) return false;
  std::memmove(buffer_.get(), buffer_.get() + start_, end_ - start_);
  end_ -= start_;
  start_ = 0;
  if (end_ == READ_BUFFER_SIZE) return false;
  // What the stream has at hand first: a read that fails part way would not
  // tell how much it got. Only with nothing at hand does one character wait.
  char* const free = buffer_.get() + end_;
  const auto room = static_cast<std::streamsize>(READ_BUFFER_SIZE - end_);
  std::streamsize count = stream_.readsome(free, room);
  if (count == 0 && !stream_.bad()) {
    stream_.clear(stream_.rdstate() & ~std::ios::eofbit);
    stream_.read(free, 1);
    count = stream_.gcount();
    if (count == 1) count += stream_.readsome(free + 1, room - 1);
  }
  auto got = static_cast<std::size_t>(count);
  // Nothing from a NUL byte on is read: a stream of them (/dev/zero) ends at once.
  const auto* nul = static_cast<const char*>(std::memchr(free, '\0', got));
  if (nul != nullptr) got = static_cast<std::size_t>(nul - free);
  lineEnds_ += static_cast<std::uint64_t>(std::count(free, free + got, '\n'));
  if (nul != nullptr) {
    nulLine_ = lineEnds_ + 1;
    ended_ = true;
  }
  end_ += got;
  if (stream_.bad() || (stream_.fail() && !stream_.eof())) {
    failed_ = true;
  } else if (stream_.eof()) {
    ended_ = true;
  }
  return got > 0;
}

}  // namespace kvalo
