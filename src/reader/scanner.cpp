#include "reader/scanner.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "text/float_chars.h"
#include "text/text.h"

namespace kvalo {

namespace {

constexpr char END_MARKER = ':';

bool isSeparator(char c) { return c == ' ' || c == '\t'; }

// Compared as unsigned bytes: no character of code 128 or more is a digit.

// Character i (from 1) of a token; a position outside its storage is a NUL,
// which no test accepts.
unsigned char at(std::string_view token, int i) {
  if (i < 1 || static_cast<std::size_t>(i) > token.size()) return '\0';
  return static_cast<unsigned char>(token[static_cast<std::size_t>(i) - 1]);
}

}  // namespace

DataFile::DataFile(std::istream& stream) : buffer_(stream) {}

void DataFile::notePastKept(const char* first, const char* last) {
  // A CR ends a line written with CR LF; it is no text either way.
  textPastKept_ = textPastKept_ ||
                  std::any_of(first, last, [](char c) { return !isSeparator(c) && c != '\r'; });
}

bool DataFile::nextLine(std::string_view& line, int keep) {
  if (atStart_) {
    atStart_ = false;
    buffer_.skipByteOrderMark();
  }
  const auto kept = static_cast<std::size_t>(keep);
  textPastKept_ = false;
  const char* lineEnd = nullptr;  // the LF, or the end of what is read at the file's end
  for (;;) {
    lineEnd = static_cast<const char*>(std::memchr(buffer_.first(), '\n', buffer_.available()));
    if (lineEnd != nullptr) break;
    if (buffer_.available() > kept + 1) {
      // The kept characters and one more are at hand (a CR there is no line
      // end): they are kept apart, and the rest of the line, up to its LF, is
      // passed over, looked at only for what it holds. A line longer than the
      // buffer holds past them is too.
      ++lineNumber_;
      longLine_.assign(buffer_.first(), kept);
      line = longLine_;
      notePastKept(buffer_.first() + kept, buffer_.last());
      for (;;) {
        buffer_.takeUpTo(buffer_.last());
        if (!buffer_.refill()) return true;
        const char* lf =
            static_cast<const char*>(std::memchr(buffer_.first(), '\n', buffer_.available()));
        notePastKept(buffer_.first(), lf == nullptr ? buffer_.last() : lf);
        if (lf == nullptr) continue;
        buffer_.takeUpTo(lf + 1);
        return true;
      }
    }
    if (!buffer_.refill()) {
      if (buffer_.available() == 0) return false;
      lineEnd = buffer_.last();  // the last line has no LF
      break;
    }
  }
  ++lineNumber_;
  const char* first = buffer_.first();
  auto length = static_cast<std::size_t>(lineEnd - first);
  buffer_.takeUpTo(lineEnd == buffer_.last() ? lineEnd : lineEnd + 1);
  // A CR that stands right before the LF (or the end of the file) belongs to
  // the line end: a file written with CR LF reads like its LF twin.
  if (length > 0 && first[length - 1] == '\r') --length;
  if (length > kept) notePastKept(first + kept, first + length);
  line = std::string_view(first, std::min(length, kept));
  return true;
}

std::string ScannerState::token() const {
  std::string kept(TOKEN_LENGTH, ' ');
  tokenText.copy(kept.data(), TOKEN_LENGTH);
  return kept;
}

void leaveLine(ScannerState& state) {
  // The line's characters go when the next one is read; the token stays.
  if (!state.tokenText.empty() && state.tokenText.data() != state.keptToken.data()) {
    state.keptToken.assign(state.tokenText);
    state.tokenText = state.keptToken;
  }
  if (state.textPastLimit && !state.warned && state.warnings != nullptr) {
    state.warnings->takeLine("text past column " + std::to_string(VALUE_LINE_LENGTH) +
                             " of a line is not read (first in line " +
                             std::to_string(state.lineNumber) + ")");
    state.warned = true;
  }
  state.textPastLimit = false;
  state.column = LINE_BUFFER_LENGTH;
}

bool nextToken(ScannerState& state, DataFile& dataFile) {
  state.tokenCut = false;
  int column = state.column;
  const auto lineLength = [&state] { return static_cast<int>(state.line.size()); };
  for (;;) {
    ++column;
    // Only blanks follow the line's own characters: no token can start there.
    if (column > lineLength()) column = LINE_BUFFER_LENGTH;
    if (column >= LINE_BUFFER_LENGTH) {
      leaveLine(state);
      // One character more than is scanned tells whether a token goes on past the limit.
      std::string_view line;
      if (!dataFile.nextLine(line, LINE_BUFFER_LENGTH)) {
        state.column = column;
        return false;
      }
      state.lineNumber = dataFile.lineNumber();
      state.line = line.substr(0, std::min<std::size_t>(line.size(), VALUE_LINE_LENGTH));
      state.lineGoesOn = line.size() > static_cast<std::size_t>(VALUE_LINE_LENGTH) &&
                         !isSeparator(line[VALUE_LINE_LENGTH]);
      state.textPastLimit = state.lineGoesOn || dataFile.textPastKept();
      column = 0;
      continue;
    }
    if (!isSeparator(state.line[static_cast<std::size_t>(column) - 1])) break;
  }

  const int start = column;
  // The column stays on a marker, so the next call goes on right after it.
  if (state.line[static_cast<std::size_t>(start) - 1] != END_MARKER) {
    do {
      ++column;
    } while (column <= lineLength() &&
             !isSeparator(state.line[static_cast<std::size_t>(column) - 1]));
    state.tokenCut = column == LINE_BUFFER_LENGTH && state.lineGoesOn;
  } else {
    ++column;
  }
  state.tokenLength = column - start;
  state.tokenText = state.line.substr(static_cast<std::size_t>(start) - 1,
                                      static_cast<std::size_t>(state.tokenLength));
  state.column = state.line[static_cast<std::size_t>(start) - 1] == END_MARKER ? start : column;
  return true;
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

namespace {

constexpr int QUICK_WHOLE_DIGITS = 9;  // below 10^9: no 32-bit overflow
constexpr std::uint64_t EXACT_DOUBLE_INTEGERS = std::uint64_t{1} << 53;
constexpr int EXACT_POWERS_OF_TEN = 22;  // 10^22 is the last one a double holds exactly
constexpr int QUICK_NUMBER_DIGITS = 19;  // below 10^19: no 64-bit overflow

}  // namespace

bool wholeNumberGenerally(std::string_view token, int& value) {
  if (!isIntegerToken(token, static_cast<int>(token.size()))) return false;
  const char* last = token.data() + token.size();
  const auto [end, error] = std::from_chars(token.data(), last, value);
  return error == std::errc() && end == last;
}

bool wholeNumberOf(std::string_view token, int& value) {
  const bool negative = !token.empty() && token[0] == '-';
  const std::string_view digits = token.substr(negative ? 1 : 0);
  if (digits.empty() || digits.size() > QUICK_WHOLE_DIGITS)
    return wholeNumberGenerally(token, value);
  int n = 0;
  for (const char c : digits) {
    if (!isDigit(c)) return false;
    n = n * 10 + (c - '0');
  }
  value = negative ? -n : n;
  return true;
}

bool numberGenerally(std::string_view token, double& value) {
  const int length = static_cast<int>(token.size());
  if (!isIntegerToken(token, length) && !isRealToken(token, length)) return false;
  const char* last = token.data() + token.size();
  const auto [end, error] = floatFromChars(token.data(), last, value);
  return error == std::errc() && end == last;
}

bool numberOf(std::string_view token, double& value) {
  static constexpr auto POWERS_OF_TEN = [] {
    std::array<double, EXACT_POWERS_OF_TEN + 1> p{};
    double power = 1;
    for (double& entry : p) {
      entry = power;
      power *= 10;
    }
    return p;
  }();
  const bool negative = !token.empty() && token[0] == '-';
  std::uint64_t mantissa = 0;
  int digits = 0;
  int decimals = -1;  // counted from the point on; -1 without one
  for (std::size_t i = negative ? 1 : 0; i < token.size(); ++i) {
    const auto c = static_cast<unsigned char>(token[i]);
    if (c == '.' && decimals < 0) {
      decimals = 0;
      continue;
    }
    if (!isDigit(c) || ++digits > QUICK_NUMBER_DIGITS) return numberGenerally(token, value);
    mantissa = mantissa * 10 + (c - '0');
    if (decimals >= 0) ++decimals;
  }
  decimals = std::max(decimals, 0);
  if (digits == 0 || mantissa > EXACT_DOUBLE_INTEGERS || decimals > EXACT_POWERS_OF_TEN)
    return numberGenerally(token, value);
  const double magnitude =
      static_cast<double>(mantissa) / POWERS_OF_TEN[static_cast<std::size_t>(decimals)];
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace kvalo
