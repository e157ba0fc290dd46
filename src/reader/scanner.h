#pragma once
// The token scanner of the data-file reader. Values are tokens separated by
// blanks and tabs on the value lines; a ":" where a token begins is a token of
// its own, the end-of-data marker. The scanner keeps nothing itself: its line
// buffer and position live in a ScannerState that the reader owns, so the
// position survives from one call to the next.

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>

namespace kvalo {

/// Characters of a value line that are scanned; the rest of a longer line is dropped.
constexpr int VALUE_LINE_LENGTH = 300;
/// Length of the line buffer: the value line, then one blank that ends every token.
constexpr int LINE_BUFFER_LENGTH = VALUE_LINE_LENGTH + 1;
/// Characters of a token kept in `token`; `tokenText` holds all of it.
constexpr int TOKEN_LENGTH = 32;

/// The data file, read strictly forward one line at a time. A line ends at LF
/// or CR LF; only the first characters a caller asks for are kept, so a line
/// of any length costs no more memory than a short one.
class DataFile {
 public:
  explicit DataFile(std::istream& stream);

  /// Reads the next line into text[0, keep), blank padded, leaving the rest of
  /// text as it was (a shorter text is first lengthened to keep). Returns false at
  /// the end of the file, leaving text unchanged. A failed read raises
  /// " *** FAULT - cannot read the data file ***".
  bool readLine(std::string& text, int keep);
  /// Number of characters the last line read put into its text, 0 ... keep.
  int lastLength() const { return lastLength_; }

 private:
  std::istream& stream_;
  bool ended_ = false;
  int lastLength_ = 0;
  char line_[LINE_BUFFER_LENGTH + 1] = {};  // one more than is ever kept, for the CR
};

/// The scanner's state between calls.
struct ScannerState {
  /// The current value line in positions 1 ... 300; position 301 is always a blank.
  std::string lineBuffer = std::string(LINE_BUFFER_LENGTH, ' ');
  /// Position of the last character examined; 301 or more: the line is used up.
  int column = LINE_BUFFER_LENGTH;
  /// Characters of the line in lineBuffer; the positions after them are blanks.
  int lineLength = 0;
  /// The last token's first 32 characters, blank padded.
  std::string token = std::string(TOKEN_LENGTH, ' ');
  /// The last token's length in the line, 1 ... 300.
  int tokenLength = 0;
  /// The whole of the last token, for the form tests and the conversion.
  std::string tokenText;
};

/// Delivers the next token, reading new lines as needed. At the end of the file
/// it sets endOfFile and leaves the last token as it was.
void GETTOK(ScannerState& state, DataFile& dataFile, bool& endOfFile);

/// True when the first tokenLength characters of token are a whole number (an
/// optional leading "-", then digits); the classic NOTINT, the other way round.
/// A position past the end of token counts as a character that is no digit.
bool isIntegerToken(std::string_view token, int tokenLength);

/// True when the first tokenLength characters of token are a number (an
/// optional "-", digits with at most one ".", then optionally E or e, an
/// optional sign and at least one digit); the classic NTREAL, the other way
/// round.
bool isRealToken(std::string_view token, int tokenLength);

}  // namespace kvalo
