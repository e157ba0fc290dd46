#pragma once
// Significant-figure trimming of report lines, on the text of a 70-column line.

#include <string>

namespace kvalo {

class LineSink;

/// Columns of the work line that trimming reads and writes.
constexpr int WORK_LINE_LENGTH = 70;

/// Trims the number whose point is the (numberIndex+1)-th full stop counted from
/// firstColumn to significantDigits digits; faults go to faultSink.
void FMT1(std::string& line, int significantDigits, int numberIndex, bool closeUp,
          LineSink& faultSink, int firstColumn = 1);

}  // namespace kvalo
