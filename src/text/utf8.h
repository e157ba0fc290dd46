#pragma once
// Text from the data file, a reply or an argument as a reader of an output
// sees it: where a UTF-8 character begins, the one sanitised form that the
// CSV file and the HTML page both show, and the escaped form of a usage error.

#include <cstddef>
#include <string>
#include <string_view>

namespace kvalo {

/// The length of the UTF-8 sequence at text[i], 0 when none starts there
/// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t utf8Length(std::string_view text, std::size_t i);

/// The first bytes of a text, at most `bytes`, cut where a UTF-8 character
/// begins: a character that the limit would split is left out whole.
std::string_view utf8Prefix(std::string_view text, std::size_t bytes);

/// Text as valid UTF-8 that shows what it holds and hides nothing: UTF-8
/// kept; a tab as a blank; controls (C0, DEL, C1), noncharacters and
/// surrogates as U+FFFD; a byte that is no UTF-8 as its Latin-1 letter (from
/// 0xA0, as a data file of an older system holds them), else as U+FFFD.
std::string sanitisedText(std::string_view text);

/// Text for a one-line message on a terminal: every control (C0, DEL and the
/// C1 range, raw or as UTF-8) shown as an escape such as \n or \x1b, so that
/// it neither ends the line nor acts on the terminal; the rest as it is.
std::string escapedControls(std::string_view text);

}  // namespace kvalo
