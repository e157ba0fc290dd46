#pragma once
// Small routines on fixed-length, blank-padded texts. A text is a std::string
// that always holds its full fixed length; position 1 is index 0. A blank is
// the space character alone: a tab counts as a non-blank.

#include <string>
#include <string_view>

namespace kvalo {

/// Position of the last non-blank character; 0 for an all-blank text.
int STRLEN(std::string_view s);
/// Length of a file name's stem before its extension dot, or -1 without one.
int STEMLN(std::string_view s);
/// Upper-cases a-z among the significant characters.
void TOCAPS(std::string& s);
/// Closes every run of blanks that starts before position n to one blank.
void RMSPAC(std::string& s, int n);
/// Removes the run of blanks that starts at position k.
void CPRESS(std::string& s, int k);

}  // namespace kvalo
