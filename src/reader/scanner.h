#pragma once
// The token scanner of the data-file reader. Values are tokens separated by
// blanks and tabs on the value lines; a ":" where a token begins is a token of
// its own, the end-of-data marker. The scanner keeps nothing itself: its line
// buffer and position live in a ScannerState that the reader owns, so the
// position survives from one call to the next.

#include <istream>
#include <string>
#include <string_view>

#include "reader/read_buffer.h"
#include "text/field_editing.h"

namespace kvalo {

/// Characters of a value line that are scanned; the rest of a longer line is dropped.
constexpr int VALUE_LINE_LENGTH = 300;
/// Length of the line buffer: the value line, then one blank that ends every token.
constexpr int LINE_BUFFER_LENGTH = VALUE_LINE_LENGTH + 1;
/// Characters of a token kept in `token`; `tokenText` holds all of it.
constexpr int TOKEN_LENGTH = 32;

/// The data file, read strictly forward one line at a time through a large
/// buffer of its own. A line ends at LF or CR LF; only the first characters a
/// caller asks for are kept, so a line of any length costs no more memory than
/// a short one. A UTF-8 byte-order mark at the start of the file is no text
/// of its first line, and a NUL byte anywhere is a fault: such a file is no
/// text file.
class DataFile {
 public:
  explicit DataFile(std::istream& stream);

  /// The next line's first `keep` characters (fewer when it is shorter), in
  /// the data file's own buffer: valid until the next call. Returns false at
  /// the end of the file. A failed read raises
  /// " *** FAULT - cannot read the data file ***", a NUL byte in the line
  /// " *** FAULT - the data file is not text: line N holds a NUL byte ***".
  bool nextLine(std::string_view& line, int keep);
  /// Number of the last line nextLine delivered, counted from 1.
  int lineNumber() const { return lineNumber_; }
  /// Whether the last line holds text past the characters kept: a character
  /// other than a blank, a tab or a CR.
  bool textPastKept() const { return textPastKept_; }

 private:
  /// Takes note of the characters of the line past the kept ones.
  void notePastKept(const char* first, const char* last);

  ReadBuffer buffer_;
  bool atStart_ = true;
  int lineNumber_ = 0;
  bool textPastKept_ = false;
  std::string longLine_;  // the kept characters of a line longer than the buffer
};

/// The scanner's state between calls. The line and the token lie in the data
/// file's buffer; the token moves to storage of its own only when its line is left.
struct ScannerState {
  /// The current value line, its first 300 characters; what lies past them
  /// counts as blank.
  std::string_view line;
  /// Position of the last character examined; 301 or more: the line is used up.
  int column = LINE_BUFFER_LENGTH;
  /// The last token's length in the line, 1 ... 300.
  int tokenLength = 0;
  /// The whole of the last token, for the form tests and the conversion.
  std::string_view tokenText;
  /// Where the last token is kept once its line has been left.
  std::string keptToken;
  /// Number of the current line in the data file, counted from 1.
  int lineNumber = 0;
  /// Whether the last token ends in column 300 and the line goes on with a
  /// character of it in column 301: a value cut by the limit, not the value.
  bool tokenCut = false;
  /// Whether the current line holds text past column 300, which is not read,
  /// and whether its column 301 holds a character of a token.
  bool textPastLimit = false;
  bool lineGoesOn = false;
  /// Told once, at the first line left that holds text past column 300
  /// (its number); null: not told.
  LineSink* warnings = nullptr;
  bool warned = false;

  /// The last token's first 32 characters, blank padded.
  std::string token() const;
};

/// Leaves the current line, so that the next token comes from a new one:
/// the warning of text past column 300 is given, once, when the line had such.
void leaveLine(ScannerState& state);

/// Delivers the next token, reading new lines as needed (the classic GETTOK);
/// false at the end of the file, the last token left as it was.
bool nextToken(ScannerState& state, DataFile& dataFile);

/// True when the first tokenLength characters of token are a whole number (an
/// optional leading "-", then digits); the classic NOTINT, the other way round.
/// A position past the end of token counts as a character that is no digit.
bool isIntegerToken(std::string_view token, int tokenLength);

/// True when the first tokenLength characters of token are a number (an
/// optional "-", digits with at most one ".", then optionally E or e, an
/// optional sign and at least one digit); the classic NTREAL, the other way
/// round.
bool isRealToken(std::string_view token, int tokenLength);

/// A token as a whole number of the data file: true, with its value, when it
/// has the form of one and converts to a 32-bit integer. Plain ones (up to
/// nine digits) are taken the quick way, digit by digit.
bool wholeNumberOf(std::string_view token, int& value);
/// wholeNumberOf always the general way: the form test, then the conversion.
bool wholeNumberGenerally(std::string_view token, int& value);

/// A token as a number of the data file (a sample size): true, with its
/// value, when it has the form of a whole number or of a number and converts
/// to a double, correctly rounded. Plain decimals (digits with at most one
/// point, up to 2^53 without the point, at most 22 decimals) are taken the
/// quick way: their digits and power of ten are exact doubles, so one
/// division rounds them as the conversion would.
bool numberOf(std::string_view token, double& value);
/// numberOf always the general way.
bool numberGenerally(std::string_view token, double& value);

}  // namespace kvalo
