/*
 * Checks token forms, number conversions and the splitting of text into tokens. The form and
 * conversion tests run tables of literal tokens through the free functions. The scanner tests
 * build a DataFile over an in-memory stream and call nextToken with one ScannerState until it
 * returns false, either directly or through tokensOf. The state carries the position from call to
 * call, so each test starts with a fresh one. Token text is a view that a later call may
 * invalidate, so it is compared or copied before the next call.
 */
#include "reader/scanner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fault.h"
#include "io/channel_testing.h"
#include "reader/stream_testing.h"

namespace kvalo {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using namespace std::string_literals;

TEST(FormTests, AcceptWholeNumbersAndNumbersAsTheTableSays) {
  // The flags are the negation of what the functions return: false, false means both forms accept
  // the token. Form is weaker than convertibility: "-" passes both tests here, yet the conversions
  // below refuse it.
  const struct {
    std::string token;
    bool notWhole;
    bool notNumber;
  } cases[] = {
      {"12", false, false},
      {"-3", false, false},
      {"-", false, false},  // no digit is required
      {"-0", false, false},
      {"1.5", true, false},
      {".5", true, false},
      {"5.", true, false},
      {".", true, false},
      {"1E3", true, false},
      {"2.5e-02", true, false},
      {"E5", true, false},  // the mantissa needs no digit
      {"1.2.3", true, true},
      {"1E", true, true},
      {"1E+", true, true},
      {"1E+x", true, true},
      {"+1", true, true},  // no leading plus
      {"1,5", true, true},
      {"10,20", true, true},
      {"5:", true, true},
      {"1D3", true, true},
      {"0x10", true, true},
      {":", true, true},
      {"1\xb2", true, true},  // bytes of 128 and more are no digits
      {"--1", true, true},
      {"1e5e5", true, true},
      {std::string(39, '0') + "7", false, false},  // the whole of a long token is tested
      {std::string(39, '0') + "x", true, true},
  };
  for (const auto& c : cases) {
    const int length = static_cast<int>(c.token.size());
    EXPECT_EQ(!isIntegerToken(c.token, length), c.notWhole) << c.token;
    EXPECT_EQ(!isRealToken(c.token, length), c.notNumber) << c.token;
  }
}

// The length passed is larger than the token, so the positions past its end must count as
// non-digits. For "1E" with length 4, position 2 is where the exponent's digit should stand, and
// the token is refused without a read there.
TEST(FormTests, NeverReadBeyondTheTokensStorage) {
  EXPECT_FALSE(isIntegerToken("12", 5));
  EXPECT_FALSE(isRealToken("1E", 4));
  EXPECT_FALSE(isRealToken("1.5", 9));
}

TEST(Conversions, QuickWayAgreesWithTheGeneralOne) {
  // Whole numbers: plain ones up to nine digits go the quick way.
  const struct {
    const char* token;
    bool accepted;
    int value;
  } wholes[] = {
      {"0", true, 0},
      {"-0", true, 0},
      {"007", true, 7},
      {"999999999", true, 999999999},    // the longest quick one
      {"2147483647", true, 2147483647},  // the general way, at the top of the range
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},  // overflows
      {"-", false, 0},
      {"+5", false, 0},
      {"5:", false, 0},
      {"1.0", false, 0},
      {"--5", false, 0},
  };
  for (const auto& c : wholes) {
    // Both results start at -1, a value no accepted row expects, so a conversion that returned
    // true without storing its result would fail the comparison.
    int quick = -1;
    int general = -1;
    EXPECT_EQ(wholeNumberOf(c.token, quick), c.accepted) << c.token;
    EXPECT_EQ(wholeNumberGenerally(c.token, general), c.accepted) << c.token;
    // A refused token promises no value, so the 0 in its row is a filler and is not compared.
    if (!c.accepted) continue;
    EXPECT_EQ(quick, c.value) << c.token;
    EXPECT_EQ(general, c.value) << c.token;
  }
  // Numbers: the quick way divides exact digits by an exact power of ten.
  const struct {
    const char* token;
    bool accepted;
    double value;
  } numbers[] = {
      {"0.1", true, 0.1},
      {".5", true, 0.5},
      {"5.", true, 5.0},
      {"-0.0", true, -0.0},
      {"9007199254740993", true, 9007199254740992.0},        // past 2^53: the general way rounds
      {"0.3000000000000000444", true, 0.30000000000000004},  // 19 digits, the general way
      {"1E3", true, 1000.0},
      {".", false, 0},
      {"-", false, 0},
      {"1.2.3", false, 0},
      {"0x10", false, 0},
  };
  for (const auto& c : numbers) {
    double quick = -1;
    double general = -1;
    EXPECT_EQ(numberOf(c.token, quick), c.accepted) << c.token;
    EXPECT_EQ(numberGenerally(c.token, general), c.accepted) << c.token;
    if (!c.accepted) continue;
    EXPECT_EQ(quick, c.value) << c.token;
    // -0.0 equals 0.0 under EXPECT_EQ, so the sign bit is compared separately; without it "-0.0"
    // could lose its sign unnoticed.
    EXPECT_EQ(std::signbit(quick), std::signbit(c.value)) << c.token;
    // Exact equality, not nearness: both ways must round to the same double, or a value would
    // depend on which way its spelling took.
    EXPECT_EQ(general, quick) << c.token;
  }
}

/// Every token of a data file as the whole text and the length of it, after
/// checking that `token` keeps its first 32 characters.
std::vector<std::pair<std::string, int>> tokensOf(const std::string& text) {
  std::istringstream stream(text);
  DataFile file(stream);
  ScannerState state;
  std::vector<std::pair<std::string, int>> tokens;
  for (;;) {
    if (!nextToken(state, file)) return tokens;
    std::string kept(state.tokenText.substr(0, TOKEN_LENGTH));
    // Pads a shorter token with blanks to 32 characters, the form token() promises: "12" becomes
    // "12" and 30 blanks.
    kept.resize(TOKEN_LENGTH, ' ');
    EXPECT_EQ(state.token(), kept);
    // The text is copied into a string because the view may not outlive the next call. The length
    // is stored apart from it, so that the expectations check tokenLength against the text.
    tokens.emplace_back(state.tokenText, state.tokenLength);
  }
}

TEST(Scanner, SplitsAtBlanksAndTabsOnly) {
  // A ":" is a token of its own just where a token begins: "x:" stays whole, ":5" gives ":" and
  // "5", and "::" gives two markers. The last token needs no line end after it.
  EXPECT_THAT(tokensOf("  12\t \t-3  10,20 x:\n\t \n\n   \n:5 ::\nlast"),
              ElementsAre(Pair("12", 2), Pair("-3", 2), Pair("10,20", 5), Pair("x:", 2),
                          Pair(":", 1), Pair("5", 1), Pair(":", 1), Pair(":", 1), Pair("last", 4)));
}

TEST(Scanner, ReadsLfAndCrLfLinesAlike) {
  EXPECT_THAT(tokensOf("10\r\n20 \r\n\r\n30\r"),
              ElementsAre(Pair("10", 2), Pair("20", 2), Pair("30", 2)));
  // A CR that ends no line is a character of its token.
  EXPECT_THAT(tokensOf("1\r2\n"), ElementsAre(Pair("1\r2", 3)));
  // Nor does a CR beyond column 300 belong to what is scanned.
  EXPECT_THAT(tokensOf(std::string(300, '7') + "\r\n8"),
              ElementsAre(Pair(std::string(300, '7'), 300), Pair("8", 1)));
}

TEST(Scanner, SeesOnlyTheFirst300ColumnsOfALine) {
  // 296 blanks put "abcd" in columns 297 to 300 and "efgh" from column 301 on. No blank stands
  // between them, so it is the limit that ends the token.
  const std::string lastColumns = std::string(296, ' ') + "abcd" + "efgh";
  EXPECT_THAT(tokensOf(lastColumns + "\nnext"), ElementsAre(Pair("abcd", 4), Pair("next", 4)));
  // A line of a million characters is passed over, not stored.
  EXPECT_THAT(tokensOf(std::string(1'000'000, '9') + "\n5 6"),
              ElementsAre(Pair(std::string(300, '9'), 300), Pair("5", 1), Pair("6", 1)));
}

// A token that column 300 cuts is marked as cut, with its line: its value
// is not the one in the file. One that ends there is whole.
TEST(Scanner, MarksATokenThatColumn300Cuts) {
  const struct {
    std::string line;
    bool cut;
    const char* catches;
  } cases[] = {
      {std::string(296, ' ') + "1000", false, "a token ending in column 300"},
      {std::string(297, ' ') + "1000 7", true, "1000 read as 100"},
      {std::string(297, ' ') + "100\t7", false, "a tab in column 301 ends the token"},
      {std::string(299, ' ') + ":5", false, "a marker is a token of its own"},
      {std::string(1'000'000, '9'), true, "a line longer than the read buffer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.catches);
    std::istringstream stream("first\n" + c.line + "\n");
    DataFile file(stream);
    ScannerState state;
    ASSERT_TRUE(nextToken(state, file));
    EXPECT_FALSE(state.tokenCut);
    bool cut = false;
    while (nextToken(state, file)) {
      EXPECT_EQ(state.lineNumber, 2);
      // The mark describes the last token alone, so it is gathered over the line's tokens. With
      // 297 blanks, "1000" fills columns 298 to 301: "100" is delivered and the last 0 makes it a
      // cut token.
      cut = cut || state.tokenCut;
    }
    EXPECT_EQ(cut, c.cut);
  }
}

TEST(Scanner, TellsOnceOfTextPastColumn300) {
  const std::string past(300, ' ');
  std::istringstream stream("1\n2" + past + "note\n3\t" + past + "more\n4\n");
  DataFile file(stream);
  LineRecorder warnings;
  ScannerState state;
  state.warnings = &warnings;
  std::vector<std::string> tokens;
  while (nextToken(state, file)) tokens.emplace_back(state.tokenText);
  EXPECT_THAT(tokens, ElementsAre("1", "2", "3", "4"));
  EXPECT_THAT(warnings.lines,
              ElementsAre("text past column 300 of a line is not read (first in line 2)"));
}

TEST(Scanner, ANulByteAnywhereIsAFaultNamingItsLine) {
  const std::string past(400, 'x');
  // The texts need the s suffix or the counted constructor, since a plain literal converted to a
  // string would end at its first NUL.
  const struct {
    std::string text;
    int line;
  } cases[] = {
      {"1 2\n3\0 4\n"s, 2},
      {"1\n2 " + past + "\0\n"s, 2},                         // past the columns read
      {"1\n\n2 " + std::string(100'000, 'x') + "\0\n"s, 3},  // past the read buffer
      {std::string(100'000, '\0'), 1},                       // as /dev/zero gives
  };
  for (const auto& c : cases) {
    std::istringstream stream(c.text);
    DataFile file(stream);
    ScannerState state;
    try {
      while (nextToken(state, file)) {
      }
      // ADD_FAILURE lets the remaining rows run, where FAIL would leave the test at the first one
      // missed.
      ADD_FAILURE() << "the NUL byte passed unnoticed in line " << c.line;
    } catch (const Fault& fault) {
      EXPECT_THAT(fault.lines, ElementsAre(" *** FAULT - the data file is not text: line " +
                                           std::to_string(c.line) + " holds a NUL byte ***"));
    }
  }
}

TEST(Scanner, PassesOverAByteOrderMarkAtTheStartOnly) {
  const std::string mark = "\xEF\xBB\xBF";
  EXPECT_THAT(tokensOf(mark + "5 6\n"), ElementsAre(Pair("5", 1), Pair("6", 1)));
  // Away from the start the mark's three bytes are ordinary characters, so with the "6" they make
  // a token of length 4.
  EXPECT_THAT(tokensOf("5 " + mark + "6\n"), ElementsAre(Pair("5", 1), Pair(mark + "6", 4)));
  EXPECT_THAT(tokensOf(mark), ElementsAre());
}

TEST(Scanner, KeepsTheFirst32CharactersOfALongToken) {
  // 35 zeros and five digits make 40 characters. The 32 that token() keeps are all zeros, so the
  // digits that matter are found in tokenText alone.
  const std::string longToken = std::string(35, '0') + "12345";
  EXPECT_THAT(tokensOf(longToken + " 7"), ElementsAre(Pair(longToken, 40), Pair("7", 1)));
}

TEST(Scanner, LeavesTheLastTokenAtTheEndOfTheFile) {
  std::istringstream stream("1 23\n\n");
  DataFile file(stream);
  ScannerState state;
  EXPECT_TRUE(nextToken(state, file));
  ASSERT_TRUE(nextToken(state, file));
  // Asks twice, since the end must be repeatable. "23" has to survive although its line was left
  // for the blank one after it.
  for (int call = 0; call < 2; ++call) {
    EXPECT_FALSE(nextToken(state, file));
    EXPECT_EQ(state.token(), "23" + std::string(30, ' '));
    EXPECT_EQ(state.tokenLength, 2);
  }
}

TEST(Scanner, ColumnPastTheLineForcesANewLine) {
  std::istringstream stream("1 2\n3\n");
  DataFile file(stream);
  ScannerState state;
  nextToken(state, file);
  EXPECT_EQ(state.tokenText, "1");
  state.column = LINE_BUFFER_LENGTH;
  nextToken(state, file);
  EXPECT_EQ(state.tokenText, "3");
}

TEST(Scanner, AFailedReadIsAFault) {
  FailingBuffer buffer("1 2\n");
  std::istream stream(&buffer);
  DataFile file(stream);
  ScannerState state;
  // The bytes before the failure must still be delivered: "1" and "2" arrive, and the fault is
  // raised by the third call, which needs a new line. Taking the failure for the end of the file
  // would silently shorten the data.
  nextToken(state, file);
  nextToken(state, file);
  EXPECT_EQ(state.tokenText, "2");
  try {
    nextToken(state, file);
    FAIL() << "the read error passed unnoticed";
  } catch (const Fault& fault) {
    EXPECT_THAT(fault.lines, ElementsAre(" *** FAULT - cannot read the data file ***"));
  }
}

}  // namespace
}  // namespace kvalo
