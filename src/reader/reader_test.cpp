#include "reader/reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "fault.h"
#include "io/channel_testing.h"
#include "reader/stream_testing.h"

namespace kvalo {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

/// What a data set holds, in a form that compares and prints.
struct Row {
  double size;
  int positive;
  int tested;
  bool operator==(const Row&) const = default;
};
struct Read {
  std::string label;  // the 79 characters read, blanks trimmed
  std::vector<Row> rows;
  bool operator==(const Read&) const = default;
};
void PrintTo(const Read& read, std::ostream* out) {
  *out << "'" << read.label << "' K=" << read.rows.size();
  for (const Row& row : read.rows)
    *out << " (" << row.size << "," << row.positive << "," << row.tested << ")";
}

/// Every data set of a data file, in order.
std::vector<Read> readAll(const std::string& text) {
  std::istringstream stream(text);
  Reader reader(stream);
  std::vector<Read> sets;
  for (;;) {
    DataSet dataSet;
    if (!reader.read(dataSet)) return sets;
    EXPECT_EQ(dataSet.label.size(), static_cast<std::size_t>(LABEL_LENGTH));
    Read read{dataSet.label.substr(0, dataSet.label.find_last_not_of(' ') + 1), {}};
    for (int i = 0; i < dataSet.sizeCount; ++i)
      read.rows.push_back({dataSet.sampleSize[i], dataSet.positive[i], dataSet.tested[i]});
    sets.push_back(read);
  }
}

const std::string EXAMPLE =
    "Dilution series, plot A\n"
    "3\n"
    "0.01 0.1 1\n"
    "0 3 10\n"
    "10 10 10 :\n"
    "\n"
    "Seed lot 12\n"
    "2  100 1000  4 9  10 10\n"
    ":\n";

TEST(Reader, ReadsTheDataSetsOfAFileInOrder) {
  const std::vector<Read> expected = {
      {"Dilution series, plot A", {{0.01, 0, 10}, {0.1, 3, 10}, {1, 10, 10}}},
      {"Seed lot 12", {{100, 4, 10}, {1000, 9, 10}}},
  };
  EXPECT_THAT(readAll(EXAMPLE), ElementsAreArray(expected));
}

TEST(Reader, ReadsFreeLayoutsAndLineEndsAlike) {
  const std::vector<Read> expected = readAll(EXAMPLE);
  const char* twins[] = {
      // values one per line, blank lines between and around
      "\n\n  \nDilution series, plot A\n3\n0.01\n\n0.1\n1\n0\n3\n10\n10\n10\n10\n:\n\n\n"
      "Seed lot 12\n2\n100\n1000\n4\n9\n10\n10\n:\n\n",
      // all on one line, tabs as separators, text after the marker ignored
      "Dilution series, plot A\n\t3 0.01\t0.1 1 0 3 10 10 10 10\t: next set follows\n"
      "Seed lot 12\n2 100 1000 4 9 10 10 :",
      // CR LF line ends
      "Dilution series, plot A\r\n3\r\n0.01 0.1 1\r\n0 3 10\r\n10 10 10 :\r\n\r\n"
      "Seed lot 12\r\n2  100 1000  4 9  10 10\r\n:\r\n",
  };
  for (const char* twin : twins) EXPECT_EQ(readAll(twin), expected) << twin;
}

TEST(Reader, TakesTheLabelLineAsTextWhateverItHolds) {
  const std::string longLabel(90, 'L');
  const std::vector<Read> expected = {
      {"Trial 3", {{2, 1, 5}, {4, 3, 5}}},  // the 3 is label text, K is the 2 below
      {"\t", {{1, 0, 1}}},                  // a line of tabs is no blank line
      {"  12 7", {{1, 1, 1}}},              // leading blanks stay
      {std::string(79, 'L'), {{1, 0, 2}}},  // cut at 79
  };
  EXPECT_THAT(readAll("Trial 3\n2 2 4 1 3 5 5 :\n\t\n1 1 0 1 :\n  12 7\n1 1 1 1 :\n" + longLabel +
                      "\n1 1 0 2 :\n"),
              ElementsAreArray(expected));
}

// The first 79 bytes of a label, less a UTF-8 character the limit would
// split; a label that is not UTF-8 keeps its 79 bytes.
TEST(Reader, CutsALabelWhereACharacterBegins) {
  const std::string euro = "\xE2\x82\xAC";
  const std::string L78(78, 'L');
  const struct {
    std::string line;
    std::string label;
  } cases[] = {
      {L78 + euro, L78},                                                 // bytes 79 to 81
      {std::string(76, 'L') + euro + "x", std::string(76, 'L') + euro},  // ends in byte 79
      {L78 + "\xE9tude", L78 + "\xE9"},                                  // Latin-1: one byte
      {L78 + "\xE2\x82", L78 + "\xE2"},                                  // no character there
      {"\xEF\xBB\xBFLot 1", "Lot 1"},  // the mark is no text of the label
  };
  for (const auto& c : cases) {
    const std::vector<Read> sets = readAll(c.line + "\n1 1 0 1 :\n");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].label, c.label) << c.line;
  }
}

TEST(Reader, TellsOnceOfTextPastColumn300EvenAfterAMarker) {
  std::istringstream stream("Lot\n1 1 0 1 :" + std::string(300, ' ') + "note\nLot 2\n1 1 0 1 :\n");
  LineRecorder warnings;
  Reader reader(stream, &warnings);
  DataSet dataSet;
  int read = 0;
  while (reader.read(dataSet)) ++read;
  EXPECT_EQ(read, 2);
  EXPECT_THAT(warnings.lines,
              ElementsAre("text past column 300 of a line is not read (first in line 2)"));
}

// A read error between two data sets ends the run with a fault, after the
// data sets before it: it is never taken for the end of the data.
TEST(Reader, AReadErrorAfterADataSetIsAFaultNotTheEnd) {
  FailingBuffer buffer("First\n1 1 0 5 :\n");
  std::istream stream(&buffer);
  Reader reader(stream);
  DataSet dataSet;
  ASSERT_TRUE(reader.read(dataSet));
  try {
    reader.read(dataSet);
    FAIL() << "the read error passed for the end of the data";
  } catch (const Fault& fault) {
    EXPECT_THAT(fault.lines, ElementsAre(" *** FAULT - cannot read the data file ***"));
  }
}

TEST(Reader, LeavesTheLabelsLastPositionAlone) {
  std::istringstream stream(std::string(85, 'x') + "\n1 1 0 1 :\n");
  Reader reader(stream);
  DataSet dataSet;
  dataSet.label[LABEL_LENGTH - 1] = '#';
  ASSERT_TRUE(reader.read(dataSet));
  EXPECT_EQ(dataSet.label, std::string(79, 'x') + "#");
}

TEST(Reader, ReportsTheEndOfAFileWithoutDataSets) {
  for (const char* text : {"", "\n", "   \n\n  ", "\r\n \r\n"})
    EXPECT_THAT(readAll(text), ElementsAre()) << text;
}

TEST(Reader, DeliversALastDataSetWithoutItsMarker) {
  const std::vector<Read> expected = {
      {"First", {{1, 0, 5}}},
      {"Last", {{2, 1, 3}, {8, 3, 3}}},
  };
  EXPECT_THAT(readAll("First\n1 1 0 5 :\nLast\n2 2 8 1 3 3 3"), ElementsAreArray(expected));
  EXPECT_THAT(readAll("First\n1 1 0 5 :\nLast\n2 2 8 1 3 3 3\n\n"), ElementsAreArray(expected));
}

TEST(Reader, ConvertsEveryFormOfNumberItAccepts) {
  const std::vector<Read> expected = {
      {"Forms", {{1000, 0, 7}, {0.5, 5, 5}, {0.5, 0, 1}, {5, 0, 1}, {2, 0, 1}, {0.025, 0, 1}}}};
  // "-0" is the whole number 0; a long token converts whole, not by its first 32 characters.
  EXPECT_THAT(readAll("Forms\n6 1E3 0.5 .5 5. 2 2.5e-02\n-0 " + std::string(35, '0') +
                      "5 0 0 0 0\n7 5 1 1 1 1 :\n"),
              ElementsAreArray(expected));
}

}  // namespace
}  // namespace kvalo
