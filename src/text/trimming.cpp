#include "text/trimming.h"

#include <algorithm>
#include <cstring>

#include "text/field_editing.h"
#include "text/text.h"

namespace kvalo {

namespace {

constexpr char BLANK = ' ';
constexpr const char* NO_POINT = " Fault - couldnt find decimal point";
constexpr const char* NO_DIGITS = " Fault - no non-zero digits";
// The most numbers of one line that trimRendered handles: a summary row has three.
constexpr int MAX_TRIMMED_NUMBERS = 8;

// trimToSignificantDigits from its point on, on the `length` characters at s (index 0 is column
// 1); false, with the fault written and nothing changed, when no digit but 0
// follows the point.
bool trimAt(char* s, int length, int point, int significantDigits, LineSink& faultSink) {
  int p = point + 1;
  while (p < length && s[p] == '0') ++p;
  // A blank, the end of the line or anything but a digit: nothing to keep.
  if (p >= length || !isDigit(s[p])) {
    faultSink.takeLine(NO_DIGITS);
    return false;
  }

  // Only the number's own digit run p ... e is rounded and blanked, so a
  // number ending at its tenth decimal never loses the word after it.
  int e = p;
  while (e + 1 < length && isDigit(s[e + 1])) ++e;
  const int q = p + significantDigits;
  if (q > e) return true;
  if (s[q] >= '5') {
    int c = q - 1;
    for (; c >= p; --c) {
      if (s[c] != '9') {
        ++s[c];
        break;
      }
      s[c] = '0';
    }
    if (c < p) {
      // The carry passed every kept digit: 0.996 becomes 1.00, 0.0996 0.100.
      const int one = s[p - 1] == '.' ? p - 2 : p - 1;
      if (one >= 0) s[one] = '1';
    }
  }
  std::fill(s + q, s + e + 1, BLANK);
  return true;
}

}  // namespace

void trimToSignificantDigits(std::string& line, int significantDigits, int numberIndex,
                             bool closeUp, LineSink& faultSink, int firstColumn) {
  const int last = std::min(static_cast<int>(line.size()), WORK_LINE_LENGTH);
  int point = -1;
  int stopsToSkip = numberIndex;
  for (int c = std::max(firstColumn, 1) - 1; c < last; ++c) {
    if (line[static_cast<std::size_t>(c)] != '.') continue;
    if (stopsToSkip-- == 0) {
      point = c;
      break;
    }
  }
  if (point < 0) {
    faultSink.takeLine(NO_POINT);
    return;
  }
  if (!trimAt(line.data(), last, point, significantDigits, faultSink)) return;
  if (closeUp) closeBlankRunsWithin(line, WORK_LINE_LENGTH);
}

void trimWorkLine(std::string& workLine, const Trimming& trimming, LineSink& faultSink) {
  for (int number = 0; number < trimming.numbers; ++number)
    trimToSignificantDigits(workLine, trimming.significantDigits, number, trimming.closeUp,
                            faultSink, trimming.firstColumn);
  if (trimming.numbers == 0 && trimming.closeUp) closeBlankRunsWithin(workLine, WORK_LINE_LENGTH);
}

int trimRendered(char* line, int length, const Trimming& trimming, LineSink& faultSink) {
  if (length > WORK_LINE_LENGTH || trimming.numbers > MAX_TRIMMED_NUMBERS) return -1;
  const int first = std::max(trimming.firstColumn, 1) - 1;
  int points[MAX_TRIMMED_NUMBERS];
  int found = 0;
  for (int c = first; c < length && found < trimming.numbers; ++c) {
    const void* point = std::memchr(line + c, '.', static_cast<std::size_t>(length - c));
    if (point == nullptr) break;
    c = static_cast<int>(static_cast<const char*>(point) - line);
    points[found++] = c;
  }
  // A missing point is a fault, and the carry's 1 must not land on a point
  // or, after a close-up, on a blank that the close-up would have taken.
  if (found < trimming.numbers) return -1;
  for (int k = 0; k < found; ++k)
    if (points[k] == 0 || !isDigit(line[points[k] - 1])) return -1;
  // Nor may a number's digits run on into the next one's: blanking them would
  // take the digit before the next point.
  for (int k = 1; k < found; ++k) {
    int c = points[k - 1] + 1;
    while (c < length && isDigit(line[c])) ++c;
    if (c == points[k]) return -1;
  }
  // Between the numbers of a closed-up line the work line is closed up, and
  // firstColumn then counts from a line shifted by the blanks it took.
  if (trimming.closeUp && trimming.numbers > 1) {
    const int end = std::min(first + 1, length);
    if (firstBlankPair(line, 1, end) < end) return -1;
  }

  bool trimmed = false;
  for (int k = 0; k < found; ++k)
    trimmed |= trimAt(line, length, points[k], trimming.significantDigits, faultSink);
  // A number that cannot be trimmed is not closed up after: with none
  // trimmed, the line stays as rendered.
  if (trimming.closeUp && (trimmed || trimming.numbers == 0)) return closeBlankRuns(line, length);
  return significantLength(std::string_view(line, static_cast<std::size_t>(length)));
}

}  // namespace kvalo
