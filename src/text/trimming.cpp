#include "text/trimming.h"

#include <algorithm>

#include "text/field_editing.h"
#include "text/text.h"

namespace kvalo {

namespace {

constexpr char BLANK = ' ';

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Index one past the last of the first WORK_LINE_LENGTH columns.
int columnsOf(const std::string& line) {
  return std::min(static_cast<int>(line.size()), WORK_LINE_LENGTH);
}

}  // namespace

void FMT1(std::string& line, int significantDigits, int numberIndex, bool closeUp,
          LineSink& faultSink, int firstColumn) {
  // Columns are 1-based as in the report layouts: column c is line[c - 1].
  const int last = columnsOf(line);
  auto at = [&line](int column) -> char& { return line[static_cast<std::size_t>(column - 1)]; };

  int point = 0;
  int stopsToSkip = numberIndex;
  for (int c = std::max(firstColumn, 1); c <= last; ++c) {
    if (at(c) != '.') continue;
    if (stopsToSkip-- == 0) {
      point = c;
      break;
    }
  }
  if (point == 0) {
    faultSink.takeLine(" Fault - couldnt find decimal point");
    return;
  }

  int p = point + 1;
  while (p <= last && at(p) == '0') ++p;
  // A blank, the end of the line or anything but a digit: nothing to keep.
  if (p > last || !isDigit(at(p))) {
    faultSink.takeLine(" Fault - no non-zero digits");
    return;
  }

  // Only the number's own digit run p ... e is rounded and blanked, so a
  // number ending at its tenth decimal never loses the word after it.
  int e = p;
  while (e + 1 <= last && isDigit(at(e + 1))) ++e;
  const int q = p + significantDigits;
  if (q <= e) {
    if (at(q) >= '5') {
      int c = q - 1;
      for (; c >= p; --c) {
        if (at(c) != '9') {
          ++at(c);
          break;
        }
        at(c) = '0';
      }
      if (c < p) {
        // The carry passed every kept digit: 0.996 becomes 1.00, 0.0996 0.100.
        const int one = at(p - 1) == '.' ? p - 2 : p - 1;
        if (one >= 1) at(one) = '1';
      }
    }
    std::fill(line.begin() + (q - 1), line.begin() + e, BLANK);
  }

  if (closeUp) closeBlankRunsWithin(line, WORK_LINE_LENGTH);
}

}  // namespace kvalo
