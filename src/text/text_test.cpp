#include "text/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

namespace kvalo {
namespace {

std::string padded(std::string text, std::size_t length) {
  text.resize(length, ' ');
  return text;
}

TEST(Text, SignificantLengthIsThePositionOfTheLastNonBlank) {
  EXPECT_EQ(significantLength(std::string(60, ' ')), 0);
  EXPECT_EQ(significantLength(""), 0);
  EXPECT_EQ(significantLength(padded("AB", 60)), 2);
  EXPECT_EQ(significantLength("AB\t  "), 3);  // a tab is not a blank
  EXPECT_EQ(significantLength(" A B "), 4);
}

TEST(Text, STEMLNFindsTheExtensionDot) {
  const struct {
    std::string name;
    int expected;
  } cases[] = {
      {padded("SEEDS.DAT", 60), 5},
      {"SEEDS", -1},
      {"A.B.C", 3},           // the last dot counts
      {"[DIR.SUB]FILE", -1},  // a dot inside the directory is no extension
      {"[DIR.SUB]FILE.X", 13},
      {"C:\\V1.2\\DATA", 5},  // other separators do not stop the search
      {".DAT", 0},
      {std::string(60, ' '), -1},
  };
  for (const auto& c : cases) EXPECT_EQ(stemLength(c.name), c.expected) << c.name;
}

TEST(Text, TOCAPSChangesOnlyTheLettersAToZ) {
  std::string name = padded("the text data file 1.dat", 60);
  toUpperCase(name);
  EXPECT_EQ(name, padded("THE TEXT DATA FILE 1.DAT", 60));
  std::string other = "\xc3\xa9t\xc3\xa9_[x]{}";  // UTF-8 bytes stay as they are
  toUpperCase(other);
  EXPECT_EQ(other, "\xc3\xa9T\xc3\xa9_[X]{}");
}

TEST(Text, CloseBlankRunsBeforeClosesRunsThatStartBeforeN) {
  const struct {
    std::string text;
    int n;
    std::string expected;
  } cases[] = {
      {"A  B   C", 8, "A B C   "},
      {"  AB", 4, " AB "},                // leading blanks keep one
      {"A B C", 5, "A B C"},              // single blanks stay
      {"A        XY", 9, "A XY       "},  // the text after position N is pulled in
      {"A  B  C", 3, "A B  C "},          // a run from N on is not touched
      {"A    ", 5, "A    "},              // trailing blanks stay blanks
      {"AB", 40, "AB"},                   // N beyond the text
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    closeBlankRunsBefore(text, c.n);
    EXPECT_EQ(text, c.expected) << '"' << c.text << "\" N = " << c.n;
  }
}

TEST(Text, CPRESSRemovesTheRunOfBlanksAtK) {
  const struct {
    std::string text;
    int k;
    std::string expected;
  } cases[] = {
      {"ABC   DEF", 4, "ABCDEF   "},
      {"ABC   DEF", 3, "ABC   DEF"},  // a non-blank at K: unchanged
      {"ABC   ", 4, "ABC   "},        // only blanks follow: unchanged
      {"ABC   DEF", 5, "ABC DEF  "},  // from inside a run
      {"ABC", 9, "ABC"},              // K past the end
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    removeBlankRunAt(text, c.k);
    EXPECT_EQ(text, c.expected) << '"' << c.text << "\" K = " << c.k;
  }
}

// The trimmer closes up its 70-column work line.
constexpr int WORK_LINE_COLUMNS = 70;

TEST(Text, CloseBlankRunsWithinClosesRunsBeforeTheLastNonBlank) {
  const struct {
    const char* line;
    const char* expected;
  } cases[] = {
      {"Goodness-of-fit chi-squared statistic =    3.46 ( 3 df; P = 0.327)",
       "Goodness-of-fit chi-squared statistic = 3.46 ( 3 df; P = 0.327)"},
      {"   A", " A"},  // a line beginning with three blanks keeps one
      {"A  B   C", "A B C"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string line = padded(c.line, WORK_LINE_COLUMNS);
    closeBlankRunsWithin(line, WORK_LINE_COLUMNS);
    EXPECT_EQ(line, padded(c.expected, WORK_LINE_COLUMNS)) << c.line;
  }
}

TEST(Text, CloseBlankRunsWithinWorksOnlyOnItsColumns) {
  // Columns past 70 are not the line's.
  std::string line = padded("A  B", WORK_LINE_COLUMNS) + "  C";
  closeBlankRunsWithin(line, WORK_LINE_COLUMNS);
  EXPECT_EQ(line, padded("A B", WORK_LINE_COLUMNS) + "  C");
}

// The byte-at-a-time close-up that closeBlankRuns replaced, kept to hold the
// faster one to the same result.
int closeBlankRunsByteByByte(char* s, int length) {
  int end = length;
  while (end > 0 && s[end - 1] == ' ') --end;
  if (end == 0) return 0;
  int in = 1;
  while (in < end && !(s[in] == ' ' && s[in - 1] == ' ')) ++in;
  int out = in;
  for (; in < end; ++in) {
    if (s[in] == ' ' && s[out - 1] == ' ') continue;
    s[out++] = s[in];
  }
  std::fill(s + out, s + end, ' ');
  return out;
}

TEST(Text, CloseBlankRunsAndFirstBlankPairAgreeWithTheByteByByteWay) {
  // Blanks, their neighbours in the byte table (a tab, 0x00, 0xA0, '!') and
  // digits, in lines of every length up to past the work line's.
  std::mt19937 random(26);
  const std::string alphabet = std::string("  \t!0.\xA0 ") + '\0';
  for (int trial = 0; trial < 20000; ++trial) {
    const int length = static_cast<int>(random() % 90);
    std::string line(static_cast<std::size_t>(length), ' ');
    const bool sparse = trial % 2 == 0;  // mostly blanks, or mostly not
    for (char& c : line)
      c = sparse && random() % 3 != 0 ? ' ' : alphabet[random() % alphabet.size()];
    for (int from = 1; from <= length; from += 7) {
      int expected = length;
      for (int i = from; i < length; ++i) {
        if (line[i] == ' ' && line[i - 1] == ' ') {
          expected = i;
          break;
        }
      }
      ASSERT_EQ(firstBlankPair(line.data(), from, length), expected) << '"' << line << '"';
    }
    std::string reference = line;
    const int expected = closeBlankRunsByteByByte(reference.data(), length);
    ASSERT_EQ(closeBlankRuns(line.data(), length), expected) << '"' << reference << '"';
    ASSERT_EQ(line, reference);
  }
}

}  // namespace
}  // namespace kvalo
