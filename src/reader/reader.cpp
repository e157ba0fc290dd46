#include "reader/reader.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "fault.h"
#include "text/field_editing.h"
#include "text/text.h"
#include "text/utf8.h"

namespace kvalo {

namespace {

/// The value being read when a fault arose; it chooses the report's heading.
enum class Reading { Count, Sizes, Positives, Tested, Marker, Check };

const char* heading(Reading reading) {
  switch (reading) {
    case Reading::Count:
      return "*** FAULT when reading number of distinct sample sizes ***";
    case Reading::Sizes:
      return "*** FAULT when reading sample sizes ***";
    case Reading::Positives:
      return "*** FAULT when reading number of positive samples ***";
    case Reading::Tested:
      return "*** FAULT when reading number of samples tested ***";
    case Reading::Marker:
      return "*** FAULT after reading number of samples tested ***";
    case Reading::Check:
      break;
  }
  return "*** FAULT when checking data ***";
}

// Columns where the quoted token stands in the composed NotWhole and NotNumber lines.
constexpr int NOT_WHOLE_TOKEN_COLUMN = 54;
constexpr int NOT_NUMBER_TOKEN_COLUMN = 48;
constexpr int QUOTED_TOKEN_WIDTH = 20;
constexpr int LABEL_SHOWN = 65;
constexpr int COMPOSED_SHOWN = 75;

const Layout HEADING = {X(1), SLASH(), X(1), A(), SLASH()};
const Layout LABEL_LINE = {X(1), "Dataset: ", A(LABEL_SHOWN), SLASH()};
const Layout LABEL_LINE_CLOSE = {X(1), "Dataset: ", A(LABEL_SHOWN)};
const Layout COMPOSED = {X(4), A(COMPOSED_SHOWN), SLASH()};
const Layout DETAIL_END = {X(1)};

const Layout COUNT_MARKER = {X(1), "Found end of data marker ':'", SLASH()};
const Layout COUNT_END_OF_FILE = {X(1), "Reached end of data file", SLASH()};
const Layout LIST_MARKER = {X(1), "Found end of data marker ':'"};
const Layout LIST_MARKER_COUNT = {X(1), "after reading only", I(4), " values", SLASH()};
const Layout LIST_END_OF_FILE = {X(1), "Reached end of data file ", "after only", I(4), " values"};
const Layout NOT_WHOLE = {X(1), "Expected to find a whole number,", " but instead found '",
                          A(QUOTED_TOKEN_WIDTH), "'"};
const Layout NOT_NUMBER = {X(1), "Expected to find a number,", " but instead found '",
                           A(QUOTED_TOKEN_WIDTH), "'"};
const Layout COUNT_RANGE = {X(1), "Number of distinct sample sizes must", " lie between 1 and",
                            I(4)};
const Layout COUNT_FOUND = {X(1), "Instead found value of", I(8), SLASH()};
const Layout SIZE_NOT_POSITIVE = {X(5), "Sample size should", " be positive"};
const Layout SIZE_FOUND = {X(1), "Instead found the value", F(20, 4)};
const Layout POSITIVE_NEGATIVE = {X(5), "Number of positive samples should",
                                  " be greater than or equal to zero"};
const Layout TESTED_NOT_POSITIVE = {X(5), "Number of samples tested should",
                                    " be greater than zero"};
const Layout COUNT_VALUE_FOUND = {X(1), "Instead found the value", I(20)};
const Layout MARKER_MISSING = {X(1), "Expected to find ", "end of data marker ':'", SLASH()};
const Layout MARKER_FOUND = {X(1), "but instead found ", A(QUOTED_TOKEN_WIDTH)};
const Layout EXCEEDS = {X(1), "Number of positive samples", " must not exceed the number tested"};
const Layout EXCEEDS_POSITIVE = {X(1), "The value in the data file for unit", I(3), " is", I(8)};
const Layout EXCEEDS_TESTED = {X(1), "but the number of samples has been", " specified as", I(8)};
const Layout CROSSES_LIMIT = {
    X(1), "Line", I(10), " holds a value that crosses column", I(4), ", the last column read"};

// A label's bytes past its first 79 that can complete a UTF-8 character cut by the limit.
constexpr int LONGEST_CHARACTER_REST = 3;

void append(std::vector<std::string>& lines, const Layout& layout, Values values = {}) {
  for (std::string& line : renderLines(layout, values)) lines.push_back(std::move(line));
}

/// One call of read(): the data set being filled and the reports of its faults.
class DataSetReading {
 public:
  DataSetReading(DataFile& dataFile, ScannerState& scanner, std::string& messageBuffer,
                 DataSet& dataSet)
      : dataFile_(dataFile), scanner_(scanner), messageBuffer_(messageBuffer), dataSet_(dataSet) {}

  /// Reads and checks the values after the label and the end marker, which
  /// the end of the file may replace.
  void values() {
    const int count = wholeValue(Reading::Count, 0);
    dataSet_.sizeCount = count;
    if (count < 1 || count > MAX_SIZES) {
      report(Reading::Count);
      append(lines_, COUNT_RANGE, {MAX_SIZES});
      append(lines_, COUNT_FOUND, {count});
      raise();
    }
    for (int i = 0; i < count; ++i) {
      const double size = dataSet_.sampleSize[i] = numberValue(i);
      if (size <= 0) outOfRange(Reading::Sizes, SIZE_NOT_POSITIVE, SIZE_FOUND, size);
    }
    for (int i = 0; i < count; ++i) {
      const int positive = dataSet_.positive[i] = wholeValue(Reading::Positives, i);
      if (positive < 0)
        outOfRange(Reading::Positives, POSITIVE_NEGATIVE, COUNT_VALUE_FOUND, positive);
    }
    for (int i = 0; i < count; ++i) {
      const int tested = dataSet_.tested[i] = wholeValue(Reading::Tested, i);
      if (tested <= 0) outOfRange(Reading::Tested, TESTED_NOT_POSITIVE, COUNT_VALUE_FOUND, tested);
    }

    if (token(Reading::Marker) && scanner_.tokenText[0] != ':') {
      report(Reading::Marker);
      append(lines_, MARKER_MISSING);
      append(lines_, MARKER_FOUND, {scanner_.token()});
      raise();
    }
  }

  /// The rows check, once all values have been read.
  void checkRows() {
    for (int k = 0; k < dataSet_.sizeCount; ++k) {
      if (dataSet_.positive[k] <= dataSet_.tested[k]) continue;
      report(Reading::Check, false);
      append(lines_, EXCEEDS);
      append(lines_, EXCEEDS_POSITIVE, {k + 1, dataSet_.positive[k]});
      append(lines_, EXCEEDS_TESTED, {dataSet_.tested[k]});
      raise();
    }
  }

 private:
  /// Starts a report with its heading and the data set's label.
  void report(Reading reading, bool emptyLineAfterLabel = true) {
    lines_.clear();
    append(lines_, HEADING, {heading(reading)});
    // Cut where a character begins, as the label itself is.
    const std::string_view labelShown = utf8Prefix(dataSet_.label, LABEL_SHOWN);
    append(lines_, emptyLineAfterLabel ? LABEL_LINE : LABEL_LINE_CLOSE, {labelShown});
  }

  [[noreturn]] void raise() { raiseFault(std::move(lines_)); }

  /// Writes a line built in the message buffer with its blank runs closed up;
  /// tokenColumn > 0 also closes the quote up to a token shorter than its field.
  void composed(const Layout& layout, Values values, int tokenColumn = 0) {
    renderInto(messageBuffer_, layout, values);
    closeBlankRunsBefore(messageBuffer_, MESSAGE_BUFFER_LENGTH);
    if (tokenColumn > 0) {
      const int tokenLength = significantLength(scanner_.token());
      // A shorter token leaves one blank before the quote; a longer one fills its field.
      if (tokenLength < QUOTED_TOKEN_WIDTH)
        removeBlankRunAt(messageBuffer_, tokenColumn + tokenLength);
    }
    append(lines_, COMPOSED, {messageBuffer_});
  }

  /// The next token; one that the line's limit cuts is a fault, as its
  /// value is not the one in the file.
  bool token(Reading reading) {
    if (!nextToken(scanner_, dataFile_)) return false;
    if (!scanner_.tokenCut) return true;
    report(reading);
    composed(CROSSES_LIMIT, {scanner_.lineNumber, VALUE_LINE_LENGTH});
    raise();
  }

  /// The next token, which must be a value: the file must not end and no
  /// marker may stand in its place. valuesRead counts the list's values so far.
  void valueToken(Reading reading, int valuesRead) {
    if (!token(reading)) {
      report(reading);
      if (reading == Reading::Count) {
        append(lines_, COUNT_END_OF_FILE);
      } else {
        composed(LIST_END_OF_FILE, {valuesRead});
      }
      raise();
    }
    if (scanner_.tokenText[0] != ':') return;
    report(reading);
    if (reading == Reading::Count) {
      append(lines_, COUNT_MARKER);
    } else {
      append(lines_, LIST_MARKER);
      append(lines_, LIST_MARKER_COUNT, {valuesRead});
    }
    raise();
  }

  /// A value of the right form outside its range: the rule, then the value found.
  [[noreturn]] void outOfRange(Reading reading, const Layout& rule, const Layout& found,
                               Value value) {
    report(reading);
    append(lines_, rule);
    composed(found, {value});
    append(lines_, DETAIL_END);
    raise();
  }

  /// A token that is not of the form asked for, or does not convert.
  [[noreturn]] void wrongForm(Reading reading, const Layout& layout, int tokenColumn) {
    report(reading);
    composed(layout, {scanner_.token()}, tokenColumn);
    raise();
  }

  int wholeValue(Reading reading, int valuesRead) {
    valueToken(reading, valuesRead);
    int value = 0;
    if (!wholeNumberOf(scanner_.tokenText, value))
      wrongForm(reading, NOT_WHOLE, NOT_WHOLE_TOKEN_COLUMN);
    return value;
  }

  double numberValue(int valuesRead) {
    valueToken(Reading::Sizes, valuesRead);
    double value = 0;
    if (!numberOf(scanner_.tokenText, value))
      wrongForm(Reading::Sizes, NOT_NUMBER, NOT_NUMBER_TOKEN_COLUMN);
    return value;
  }

  DataFile& dataFile_;
  ScannerState& scanner_;
  std::string& messageBuffer_;
  DataSet& dataSet_;
  std::vector<std::string> lines_;
};

}  // namespace

Reader::Reader(std::istream& dataFile, LineSink* warnings) : dataFile_(dataFile) {
  scanner_.warnings = warnings;
}

bool Reader::read(DataSet& dataSet) {
  leaveLine(scanner_);  // nothing of the last data set's line is read again
  messageBuffer_.assign(MESSAGE_BUFFER_LENGTH, ' ');

  dataSet.label.resize(LABEL_LENGTH, ' ');
  std::string_view line;
  // A line whose first 79 characters are blank is no label.
  do {
    if (!dataFile_.nextLine(line, LABEL_READ_LENGTH + LONGEST_CHARACTER_REST)) return false;
  } while (significantLength(
               line.substr(0, std::min<std::size_t>(line.size(), LABEL_READ_LENGTH))) == 0);
  // The first 79 characters, less a UTF-8 character that the limit would
  // split; blanks pad the rest. The label's last position is never written.
  const std::string_view label = utf8Prefix(line, LABEL_READ_LENGTH);
  std::copy(label.begin(), label.end(), dataSet.label.begin());
  std::fill_n(dataSet.label.begin() + static_cast<std::ptrdiff_t>(label.size()),
              LABEL_READ_LENGTH - label.size(), ' ');

  DataSetReading reading(dataFile_, scanner_, messageBuffer_, dataSet);
  // A last data set whose end marker the end of the file replaces is delivered
  // like any other once it passes the rows check; the next call finds the end.
  reading.values();
  leaveLine(scanner_);  // the rest of the marker's line is not read
  reading.checkRows();
  return true;
}

}  // namespace kvalo
