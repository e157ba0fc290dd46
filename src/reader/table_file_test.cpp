/*
 * Checks how TableFile finds a table's separator, splits records into cells, cuts cells at a limit
 * and reports a failed read. The cell tests mostly go through recordsOf, which turns each record
 * into one string, so that numbering, cell ends, cuts and blankness are compared in one literal.
 * The call order is nextRecord first, then nextCell for as long as it returns CellEnd::Separator.
 */
#include "reader/table_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fault_testing.h"
#include "reader/stream_testing.h"

namespace kvalo {
namespace {

using testing::ElementsAre;

/// Every record of a table as "number:cell|cell|...", blank ones included.
std::vector<std::string> recordsOf(std::istream& stream, std::size_t limit = 1000) {
  TableFile file(stream);
  std::vector<std::string> records;
  while (file.nextRecord()) {
    std::string record = std::to_string(file.recordNumber()) + ":";
    CellEnd end = CellEnd::Separator;
    // Starting from Separator makes the loop read at least one cell, so a blank record still
    // yields its single empty cell, as in "2: (blank)".
    for (int cell = 0; end == CellEnd::Separator; ++cell) {
      std::string text;
      bool cut = false;
      end = file.nextCell(&text, limit, cut);
      record += (cell > 0 ? "|" : "") + text + (cut ? "~" : "");
      if (end == CellEnd::UnclosedQuote) record += "<open";
    }
    if (!file.recordHasContent()) record += " (blank)";
    records.push_back(record);
  }
  return records;
}

std::vector<std::string> recordsOf(const std::string& text, bool trickle) {
  if (!trickle) {
    std::istringstream stream(text);
    return recordsOf(stream);
  }
  // The text arrives a character at a time here, so cells, line ends and doubled quotes are also
  // met split between two reads.
  TrickleBuffer buffer(text);
  std::istream stream(&buffer);
  return recordsOf(stream);
}

TEST(TableFile, FindsTheSeparatorInTheFirstRowThatHoldsText) {
  const struct {
    const char* text;
    char separator;
  } cases[] = {
      {"label,size,tested\n1;2;3\n", ','},
      {"label;size;tested\n", ';'},
      {"label\tsize\ttested", '\t'},
      {"label; size (g, dry); tested\n", ';'},  // the most often found
      {"\"a,b,c\";size\n", ';'},                // not inside quotes
      {"\"a\"\"\";b\n", ';'},                   // after a doubled quote
      {"\n ,,\t\n\"\";;\nlabel;size\n", ';'},   // rows of nothing before it tell nothing
      {"a,b;c\tb\n", '\t'},                     // a tie goes to tab, then ";"
      {"a,b;c\n", ';'},
      {"\xEF\xBB\xBFlabel;size\n", ';'},
      {"label\n", ','},
      {"", ','},
  };
  for (const auto& c : cases) {
    std::istringstream stream(c.text);
    TableFile file(stream);
    EXPECT_EQ(file.findSeparator(), c.separator) << c.text;
    EXPECT_EQ(file.separator(), c.separator) << c.text;
  }
}

TEST(TableFile, ReadsCellsAsSpreadsheetsWriteThem) {
  const struct {
    const char* text;
    std::vector<std::string> records;
  } cases[] = {
      {"a,b\nc,d", {"1:a|b", "2:c|d"}},  // no line end after the last
      {"a,b\r\nc,d\r\n", {"1:a|b", "2:c|d"}},
      {"a,b\rc,d\r", {"1:a|b", "2:c|d"}},
      {"a\n\r\n\rb\n", {"1:a", "2: (blank)", "3: (blank)", "4:b"}},  // blank rows count
      {"a,,\n, ,\t\n", {"1:a||", "2:| |\t (blank)"}},
      {"\"x,y\",\"say \"\"hi\"\"\"\n", {"1:x,y|say \"hi\""}},
      {"\"two\nlines\",b\r\nc\n", {"1:two\nlines|b", "2:c"}},  // a record of two lines counts once
      {"\"a\"b c,\"\"\n", {"1:ab c|"}},  // text after the closing quote is kept
      {"a\"b,c\"\n", {"1:a\"b|c\""}},    // a quote inside a cell is a character
      {"\"\",\"\"\n", {"1:| (blank)"}},
      {"\"a\"", {"1:a"}},
      {"a,\"b\nc", {"1:a|b\nc<open"}},
      {"a,\"", {"1:a|<open"}},
      {"\xEF\xBB\xBF\"a\",b\n", {"1:a|b"}},  // the byte-order mark is passed over
      {"\xEF\xBB\xBF", {}},
  };
  for (const auto& c : cases) {
    for (const bool trickle : {false, true})
      EXPECT_EQ(recordsOf(c.text, trickle), c.records) << c.text << (trickle ? " trickled" : "");
  }
}

TEST(TableFile, SplitsCellsAtTheSeparatorFoundOnly) {
  // The first row holds two semicolons, one comma and one tab, so ";" wins and "c,d\td" stays one
  // cell. In the second table tab and ";" tie at one each, and tab wins.
  std::istringstream stream("a;b;c,d\td\n\"x;y\";0,5\n");
  EXPECT_THAT(recordsOf(stream), ElementsAre("1:a|b|c,d\td", "2:x;y|0,5"));
  std::istringstream tabs("a\tb;c\n\t\n");
  EXPECT_THAT(recordsOf(tabs), ElementsAre("1:a|b;c", "2:| (blank)"));
}

TEST(TableFile, KeepsACellOnlyUpToItsLimit) {
  // The limit counts characters after unquoting: "ab""cd" keeps ab" as its three, while abc fits
  // exactly and is not marked as cut.
  std::istringstream stream("abcdef,\"ab\"\"cd\",abc\n");
  EXPECT_THAT(recordsOf(stream, 3), ElementsAre("1:abc~|ab\"~|abc"));
  // A cell larger than the buffer, passed over, costs nothing.
  const std::string huge(3 * READ_BUFFER_SIZE, 'x');
  // The line feed in the middle of the quotes belongs to the cell, so the row after it is record 2
  // although it stands on the third line.
  std::istringstream large("\"" + huge + "\n" + huge + "\",1\n2\n");
  TableFile file(large);
  ASSERT_TRUE(file.nextRecord());
  bool cut = false;
  // A null target passes the cell over without storing it, yet the cell still counts as content of
  // the record.
  EXPECT_EQ(file.nextCell(nullptr, 0, cut), CellEnd::Separator);
  EXPECT_TRUE(file.recordHasContent());
  std::string text;
  EXPECT_EQ(file.nextCell(&text, 10, cut), CellEnd::RecordEnd);
  EXPECT_EQ(text, "1");
  ASSERT_TRUE(file.nextRecord());
  EXPECT_EQ(file.recordNumber(), 2u);
}

TEST(TableFile, AFailedReadIsAFaultAfterWhatCameBeforeIt) {
  FailingBuffer buffer("a,b\nc");
  std::istream stream(&buffer);
  TableFile file(stream);
  std::string text;
  bool cut = false;
  ASSERT_TRUE(file.nextRecord());
  // nextCell appends to the string it is given, which is why two calls without a clear between
  // them leave "ab".
  file.nextCell(&text, 10, cut);
  file.nextCell(&text, 10, cut);
  EXPECT_EQ(text, "ab");
  // The record begins, since its "c" did arrive; the fault comes when nextCell looks for the end
  // of that cell.
  ASSERT_TRUE(file.nextRecord());
  EXPECT_THAT(faultLinesOf([&] { file.nextCell(&text, 10, cut); }),
              ElementsAre(" *** FAULT - cannot read the data file ***"));
}

}  // namespace
}  // namespace kvalo
