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
/// a short one.
class DataFile {
 public:
  explicit DataFile(std::istream& stream);

  /// The next line's first `keep` characters (fewer when it is shorter), in
  /// the data file's own buffer: valid until the next call. Returns false at
  /// the end of the file. A failed read raises
  /// " *** FAULT - cannot read the data file ***".
  bool nextLine(std::string_view& line, int keep);
  /// Reads the next line into text[0, keep), blank padded, leaving the rest of
  /// text as it was (a shorter text is first lengthened to keep). Returns false at
  /// the end of the file, leaving text unchanged.
  bool readLine(std::string& text, int keep);
  /// Number of characters the last line read put into its text, 0 ... keep.
  int lastLength() const { return lastLength_; }

 private:
  ReadBuffer buffer_;
  int lastLength_ = 0;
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

  /// The last token's first 32 characters, blank padded.
  std::string token() const;
};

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
