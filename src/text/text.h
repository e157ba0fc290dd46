#pragma once
// Small routines on fixed-length, blank-padded texts. A text is a std::string
// that always holds its full fixed length; position 1 is index 0. A blank is
// the space character alone: a tab counts as a non-blank.

#include <optional>
#include <string>
#include <string_view>

namespace kvalo {

/// Whether c is one of the decimal digits 0 ... 9 (whatever the locale).
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
/// The same for a byte as read.
constexpr bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

/// A reply read as one number in free form, blanks around it allowed (an
/// integer, a decimal or an exponent form); none for anything else, words
/// such as nan or inf included.
std::optional<double> readNumber(std::string_view reply);

/// The length of s without its trailing blanks: the position of the last
/// non-blank character, 0 for an all-blank text (the classic STRLEN).
int significantLength(std::string_view s);
/// The text up to its last non-blank character; empty for an all-blank text.
std::string_view withoutTrailingBlanks(std::string_view s);
/// Length of a file name's stem before its extension dot, or -1 without one
/// (the classic STEMLN).
int stemLength(std::string_view s);
/// Upper-cases a-z among the significant characters (the classic TOCAPS).
void toUpperCase(std::string& s);
/// Closes every run of blanks that starts before position n to one blank,
/// pulling the rest of the text left and blanking what it frees (the classic
/// RMSPAC); a run is closed only as far as position n.
void closeBlankRunsBefore(std::string& s, int n);
/// Closes every run of blanks among the first `columns` characters, up to the
/// last non-blank of them, to one blank; the characters freed become blanks
/// and the text past `columns` is not touched (the classic REMSP).
void closeBlankRunsWithin(std::string& s, int columns);
/// closeBlankRunsWithin on the `length` characters at s; returns the position
/// of the last non-blank after the closing up.
int closeBlankRuns(char* s, int length);
/// The first position i from `from` (at least 1) up to before `end` where
/// s[i] and s[i - 1] are both blanks; end when there is none.
int firstBlankPair(const char* s, int from, int end);
/// Removes the run of blanks that starts at position k (the classic CPRESS).
void removeBlankRunAt(std::string& s, int k);

}  // namespace kvalo
