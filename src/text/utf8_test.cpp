#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace kvalo {
namespace {

const std::string FFFD = "\xEF\xBF\xBD";

TEST(Utf8, PrefixLeavesOutACharacterTheLimitWouldSplit) {
  const struct {
    std::string text;
    std::size_t bytes;
    std::string prefix;
  } cases[] = {
      {"ab\xE2\x82\xAC", 4, "ab"},              // the euro sign left out whole
      {"ab\xE2\x82\xAC", 5, "ab\xE2\x82\xAC"},  // it fits
      {"ab\xE9x", 3, "ab\xE9"},                 // a Latin-1 byte is a character of its own
      {"\xF0\x9F\x8C\xB1 seed", 3, ""},         // a four-byte character
      {"short", 10, "short"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8Prefix(c.text, c.bytes), c.prefix) << c.text;
}

// What a reader of the CSV file or the page sees: valid UTF-8, and no
// character that hides or acts instead of showing.
TEST(Utf8, SanitisedTextShowsWhatItHoldsAndHidesNothing) {
  const struct {
    std::string text, expected;
    const char* catches;
  } cases[] = {
      {"S\xC3\xA4mling \xE2\x82\xAC \xF0\x9F\x8C\xB1",
       "S\xC3\xA4mling \xE2\x82\xAC \xF0\x9F\x8C\xB1", "UTF-8 kept"},
      {"S\xE4mling", "S\xC3\xA4mling", "a Latin-1 letter as that letter"},
      {"a\x01\x7F"
       "b",
       "a" + FFFD + FFFD + "b", "C0 controls and DEL"},
      {"tab\there", "tab here", "a tab is a blank"},
      {"a\x85\x9B"
       "b",
       "a" + FFFD + FFFD + "b", "C1 controls as raw bytes"},
      {"a\xC2\x85\xC2\x9B"
       "b",
       "a" + FFFD + FFFD + "b", "C1 controls in UTF-8 (NEL, CSI)"},
      {"\xEF\xB7\x90\xEF\xB7\xAF\xEF\xBF\xBE\xEF\xBF\xBF\xF0\x9F\xBF\xBE",
       FFFD + FFFD + FFFD + FFFD + FFFD, "noncharacters: U+FDD0, U+FDEF, U+FFFE, U+FFFF, U+1FFFE"},
      {"\xED\xA0\x80x\xED\xBF\xBF", FFFD + "x" + FFFD, "lone surrogates, each one U+FFFD"},
      {"\xEF\xB7\x8F\xEF\xB7\xB0", "\xEF\xB7\x8F\xEF\xB7\xB0", "U+FDCF and U+FDF0 are characters"},
      {"\xC0\xAF", "\xC3\x80\xC2\xAF", "an overlong slash is no slash"},
      {"\xE2\x82", "\xC3\xA2" + FFFD, "a sequence cut at the end"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitisedText(c.text), c.expected) << c.catches;
}

TEST(Utf8, EscapedControlsKeepAMessageOnOneLineAndTheTerminalAsItWas) {
  const struct {
    std::string text, expected;
  } cases[] = {
      {"95\n", "95\\n"},
      {"a\r\tb", "a\\r\\tb"},
      {"--bo\x1b[31mgus", "--bo\\x1b[31mgus"},
      {"\x7F", "\\x7f"},
      {"\xC2\x9B"
       "2J",
       "\\u009b2J"},  // CSI as UTF-8
      {"\x9B"
       "2J",
       "\\x9b2J"},                                             // CSI of an 8-bit terminal
      {"d\xC3\xA9j\xC3\xA0 \xE9", "d\xC3\xA9j\xC3\xA0 \xE9"},  // letters stay, UTF-8 or not
  };
  for (const auto& c : cases) EXPECT_EQ(escapedControls(c.text), c.expected) << c.expected;
}

}  // namespace
}  // namespace kvalo
