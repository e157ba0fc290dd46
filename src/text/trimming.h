#pragma once
// Significant-figure trimming of report lines, on the text of a 70-column line.

#include <string>

namespace kvalo {

class LineSink;

/// Columns of the work line that trimming reads and writes.
constexpr int WORK_LINE_LENGTH = 70;

/// Trims the number whose point is the (numberIndex+1)-th full stop counted from
/// firstColumn to significantDigits digits; faults go to faultSink.
void trimToSignificantDigits(std::string& line, int significantDigits, int numberIndex,
                             bool closeUp, LineSink& faultSink, int firstColumn = 1);

/// How a line holding proportions is edited in its work line before it is
/// written: trimToSignificantDigits on numbers 0 ... numbers-1 in turn, each counted from
/// firstColumn, closing up or not; with no numbers, closing up alone.
struct Trimming {
  int numbers = 0;
  bool closeUp = false;
  int firstColumn = 1;
  int significantDigits = 0;
};

/// Edits a work line as the trimToSignificantDigits calls of trimming (or its close-up alone) do.
void trimWorkLine(std::string& workLine, const Trimming& trimming, LineSink& faultSink);

/// The same edit on a line of `length` columns rendered straight into memory,
/// without the work line's copy, its blank padding and a scan for the point
/// and a close-up per number: the points are found once and the blanks
/// closed up once. Returns the line's length without trailing blanks, as the
/// work line's would be; or -1, having changed and written nothing, for a line
/// whose trimming only the work line gives exactly (longer than the work
/// line, a point missing or not after a digit, a number's digits running into
/// the next one's, blank runs before firstColumn that a close-up between the
/// numbers would shift).
int trimRendered(char* line, int length, const Trimming& trimming, LineSink& faultSink);

}  // namespace kvalo
