#include "reader/scanner.h"

#include <algorithm>
#include <limits>

#include "fault.h"

namespace kvalo {

namespace {

constexpr char END_MARKER = ':';

bool isSeparator(char c) { return c == ' ' || c == '\t'; }

// Compared as unsigned bytes: no character of code 128 or more is a digit.
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Character i (from 1) of a token; a position outside its storage is a NUL,
// which no test accepts.
unsigned char at(std::string_view token, int i) {
  if (i < 1 || static_cast<std::size_t>(i) > token.size()) return '\0';
  return static_cast<unsigned char>(token[static_cast<std::size_t>(i) - 1]);
}

void setToken(ScannerState& state, int start, int length) {
  const char* first = state.lineBuffer.data() + (start - 1);
  state.tokenLength = length;
  state.tokenText.assign(first, static_cast<std::size_t>(length));
  std::fill(state.token.begin(), state.token.end(), ' ');
  std::copy_n(first, std::min(length, TOKEN_LENGTH), state.token.begin());
}

[[noreturn]] void readFailed() { raiseFault({" *** FAULT - cannot read the data file ***"}); }

}  // namespace

DataFile::DataFile(std::istream& stream) : stream_(stream) {}

bool DataFile::readLine(std::string& text, int keep) {
  if (ended_) return false;
  constexpr std::streamsize BUFFER_SIZE = sizeof(line_);
  stream_.getline(line_, BUFFER_SIZE);
  if (stream_.bad()) readFailed();
  std::streamsize length = stream_.gcount();
  bool complete = true;  // the line's end lies within what was stored
  if (stream_.eof()) {
    if (length == 0) {
      ended_ = true;
      return false;
    }
  } else if (stream_.fail()) {
    // Only a line longer than the buffer stops short of its end; anything else
    // is a stream that cannot be read.
    if (length != BUFFER_SIZE - 1) readFailed();
    // Keep what was read and pass over the rest.
    complete = false;
    stream_.clear();
    stream_.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    if (stream_.bad()) readFailed();
  } else {
    --length;  // the LF was counted but not stored
  }
  // A CR that stands right before the LF (or the end of the file) belongs to
  // the line end: a file written with CR LF reads like its LF twin.
  if (complete && length > 0 && line_[length - 1] == '\r') --length;

  if (text.size() < static_cast<std::size_t>(keep))
    text.resize(static_cast<std::size_t>(keep), ' ');
  const auto kept = static_cast<std::size_t>(std::min<std::streamsize>(length, keep));
  std::copy_n(line_, kept, text.begin());
  std::fill_n(text.begin() + static_cast<std::ptrdiff_t>(kept),
              static_cast<std::size_t>(keep) - kept, ' ');
  lastLength_ = static_cast<int>(kept);
  return true;
}

void GETTOK(ScannerState& state, DataFile& dataFile, bool& endOfFile) {
  endOfFile = false;
  const std::string& line = state.lineBuffer;
  int& column = state.column;
  const auto charAt = [&line](int position) {
    return line[static_cast<std::size_t>(position) - 1];
  };
  for (;;) {
    ++column;
    // Only blanks follow the line's own characters: no token can start there.
    if (column > state.lineLength) column = LINE_BUFFER_LENGTH;
    if (column >= LINE_BUFFER_LENGTH) {
      if (!dataFile.readLine(state.lineBuffer, VALUE_LINE_LENGTH)) {
        endOfFile = true;
        return;
      }
      state.lineLength = dataFile.lastLength();
      column = 0;
      continue;
    }
    if (!isSeparator(charAt(column))) break;
  }

  const int start = column;
  // The column stays on a marker, so the next call goes on right after it.
  if (charAt(start) == END_MARKER) {
    setToken(state, start, 1);
    return;
  }
  do {
    ++column;
  } while (column != LINE_BUFFER_LENGTH && !isSeparator(charAt(column)));
  setToken(state, start, column - start);
}

bool isIntegerToken(std::string_view token, int tokenLength) {
  int i = 0;
  if (at(token, 1) == '-') i = 1;
  for (;;) {
    ++i;
    if (i > tokenLength) return true;
    if (!isDigit(at(token, i))) return false;
  }
}

bool isRealToken(std::string_view token, int tokenLength) {
  int i = 0;
  int decimalPoints = 0;
  if (at(token, 1) == '-') i = 1;
  for (;;) {  // mantissa
    ++i;
    if (i > tokenLength) return true;
    const unsigned char c = at(token, i);
    if (isDigit(c)) continue;
    if (c == '.') {
      if (++decimalPoints > 1) return false;
      continue;
    }
    if (c == 'E' || c == 'e') break;
    return false;
  }
  ++i;  // exponent sign
  if (i > tokenLength) return false;
  if (at(token, i) == '+' || at(token, i) == '-') {
    ++i;
    if (i > tokenLength) return false;
  }
  for (; i <= tokenLength; ++i)  // exponent digits
    if (!isDigit(at(token, i))) return false;
  return true;
}

}  // namespace kvalo
