/*
 * Feeds whole tables to TableReader and compares the data sets delivered and the text of the fault
 * that ends the reading. readTable does the work for most cases: it reads a table to its end or
 * its first fault, once from a string stream and once a character at a time, and expects both to
 * agree. The tables cover the two shapes, with counts and with one row per sample, the wording and
 * row of each kind of fault, and the treatment of long labels, line ends and multibyte characters.
 */
#include "reader/table_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fault.h"
#include "reader/stream_testing.h"

namespace kvalo {
namespace {

/// A data set as "label: size tested positive; ..." with its test, if any.
std::string shown(const DataSet& dataSet) {
  // Builds the text from wholeLabel, not from the padded label, so expected strings need no
  // trailing blanks. A test figure appears only if the data set has one, which makes a figure left
  // over from an earlier data set visible.
  std::ostringstream text;
  text << dataSet.wholeLabel << ":";
  for (int i = 0; i < dataSet.sizeCount; ++i)
    text << (i > 0 ? ";" : "") << " " << dataSet.sampleSize[i] << " " << dataSet.tested[i] << " "
         << dataSet.positive[i];
  if (dataSet.test.sensitivity) text << " se " << *dataSet.test.sensitivity;
  if (dataSet.test.specificity) text << " sp " << *dataSet.test.specificity;
  return text.str();
}

/// The data sets read, and the fault's line when one ends the reading.
struct Reading {
  std::vector<std::string> dataSets;
  std::string fault;
};

Reading readTable(std::istream& stream) {
  TableReader reader(stream, "data file lots.csv");
  Reading reading;
  // One DataSet serves all the reads, as it may in a caller, so whatever read fails to reset would
  // show up in the next result.
  DataSet dataSet;
  try {
    while (reader.read(dataSet)) {
      // The label field has its full length even for a label of one letter, since the reader pads
      // it.
      EXPECT_EQ(dataSet.label.size(), static_cast<std::size_t>(LABEL_LENGTH));
      reading.dataSets.push_back(shown(dataSet));
    }
    // Reached only when no fault was raised: the end must hold on a second call.
    EXPECT_FALSE(reader.read(dataSet)) << "read again after the end";
  } catch (const Fault& fault) {
    EXPECT_EQ(fault.lines.size(), 1u);
    // An empty string stands for a reading without a fault, which is what the tests of good tables
    // expect.
    reading.fault = fault.lines.empty() ? "" : fault.lines[0];
  }
  return reading;
}

// The trickled reading is compared here, so the tests that call this overload check both ways of
// arrival without saying so. What it returns comes from the plain reading.
Reading readTable(const std::string& text) {
  std::istringstream stream(text);
  Reading reading = readTable(stream);
  // A table that comes a character at a time reads the same.
  TrickleBuffer trickle(text);
  std::istream slow(&trickle);
  const Reading slowly = readTable(slow);
  EXPECT_EQ(slowly.dataSets, reading.dataSets);
  EXPECT_EQ(slowly.fault, reading.fault);
  return reading;
}

TEST(TableReader, ReadsBothShapesAsSpreadsheetsWriteThem) {
  // In the table of samples, size 1 has the results 1, +, POSITIVE, neg and yes, hence "1 5 4":
  // five tested, four positive. Its sizes are listed as they first appear, 1, 2, 4, although their
  // rows are mixed.
  const struct {
    const char* what;
    std::string table;
    std::vector<std::string> dataSets;
  } cases[] = {
      {"counts, one row per size",
       "label,size,tested,positive\nA,100,10,1\nA,400,10,4\nB,250,20,2\n",
       {"A: 100 10 1; 400 10 4", "B: 250 20 2"}},
      {"names in any case and order, blanks around them, other and empty columns",
       " Positive ,notes,TESTED,Size,LABEL,,\n1,x,10,100,A,,\n4,,10,400,A\n",
       {"A: 100 10 1; 400 10 4"}},
      {"one row per sample: a size's rows need not be consecutive",
       "label,size,result\nA,1,1\nA,2,0\nA,1,+\nA,2,-\nA,1,POSITIVE\nA,4,negative\nA,2,Pos\n"
       "A,1,neg\nA,1,yes\nA,2,No\nB,1,0\n",
       {"A: 1 5 4; 2 4 1; 4 1 0", "B: 1 1 0"}},
      {"semicolons, decimal commas, a byte-order mark, CR LF and blank rows",
       "\xEF\xBB\xBFlabel;size;tested;positive\r\n\r\nA;0,5;10;1\r\n;;;\r\nA; 1,5E-3 ;10;4\r\n",
       {"A: 0.5 10 1; 0.0015 10 4"}},
      {"tabs and decimal commas",
       "label\tsize\ttested\tpositive\nA\t0,25\t3\t0\n\t\t\t\n",
       {"A: 0.25 3 0"}},
      {"with commas a decimal point only, in quotes",
       "label,size,tested,positive\r\"A, B\",\"0.5\",\"10\",\"1\"\r",
       {"A, B: 0.5 10 1"}},
      {"trailing blanks are no part of a label",
       "label,size,tested,positive\nA ,1,2,1\nA,2,2,1\n",
       {"A: 1 2 1; 2 2 1"}},
      {"a data set's own test, or none where its cells are empty",
       "label,size,tested,positive,sensitivity,specificity\nA,1,2,1,0.9,1\nA,2,2,1,0.9,1\n"
       "B,1,2,1,,\n",
       {"A: 1 2 1; 2 2 1 se 0.9 sp 1", "B: 1 2 1"}},
      {"a header alone, or blank rows, hold no data set", "label,size,result\n\n,,\n", {}},
      {"an empty file holds no data set", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Reading reading = readTable(c.table);
    // Checked before the data sets, so that an unexpected fault shows its own line rather than
    // just a list that is too short.
    EXPECT_EQ(reading.fault, "");
    EXPECT_EQ(reading.dataSets, c.dataSets);
  }
}

TEST(TableReader, KeepsTheWholeLabelAndShowsTheReportOneLine) {
  // Two blanks and 98 letters make 100 bytes, more than the label field takes. The table adds
  // three trailing blanks, which must vanish from wholeLabel.
  const std::string long100 = "  " + std::string(98, 'x');
  std::istringstream stream("label,size,tested,positive\n\"" + long100 + "   \",1,2,1\n" +
                            "\"two\r\nlines\",1,2,1\n");
  TableReader reader(stream, "data file lots.csv");
  DataSet dataSet;
  ASSERT_TRUE(reader.read(dataSet));
  EXPECT_EQ(dataSet.wholeLabel, long100);  // leading blanks kept, trailing ones not
  EXPECT_EQ(wholeLabelOf(dataSet), long100);
  // The field takes the first LABEL_READ_LENGTH bytes, leading blanks included, and one blank of
  // padding fills it up.
  EXPECT_EQ(dataSet.label, long100.substr(0, LABEL_READ_LENGTH) + " ");
  ASSERT_TRUE(reader.read(dataSet));
  EXPECT_EQ(dataSet.wholeLabel, "two\r\nlines");
  // "two\r\nlines" has 10 bytes, and CR and LF become one blank each, so the padding is
  // LABEL_LENGTH - 10 blanks.
  EXPECT_EQ(dataSet.label, "two  lines" + std::string(LABEL_LENGTH - 10, ' '));
}

// Size i stands in row i + 1, after the header. With 51 sizes the one too many is therefore
// reported in row 52.
std::string sizesTable(int sizes) {
  std::string table = "label,size,tested,positive\n";
  for (int i = 1; i <= sizes; ++i) table += "A," + std::to_string(i) + ",5,1\n";
  return table;
}

// Each fault names the row as a spreadsheet numbers it, the column and the
// text found; the data sets before the row that begins the faulty one are
// delivered first.
TEST(TableReader, NamesTheRowTheColumnAndTheTextOfEachFault) {
  // The header and two rows of Lot1 take rows 1 to 3, so the first row that a case appends is row
  // 4.
  const std::string head = "label,size,tested,positive\nLot1,25,10,3\nLot1,100,10,7\n";
  const std::string samples = "label,size,result\nLot1,25,1\n";
  // fault holds the part of the line that differs between the cases, from "row" on; the loop below
  // adds the place and the stars. delivered counts the data sets read before the fault.
  const struct {
    std::string table;
    const char* fault;
    std::size_t delivered;
  } cases[] = {
      {"label,Size,tested,x\n",
       "row 1: no column positive; the header holds \"label\", \"Size\", \"tested\" and \"x\"", 0},
      {"\n\nlabel;size\n",
       "row 3: no column result (or tested and positive); the header holds "
       "\"label\" and \"size\"",
       0},
      {"size,result\n", "row 1: no column label; the header holds \"size\" and \"result\"", 0},
      {"label,size,tested,positive,result\n",
       "row 1: a column result and a column tested or positive: give counts per size (tested, "
       "positive) or one row per sample (result), not both",
       0},
      {"label,size,tested,positive,SIZE\n",
       "row 1, column E: \"SIZE\" is the name of column B already", 0},
      {"label,\"size\n",
       "row 1, column B: the quote before \"size \" is not closed at the end of the file", 0},
      {head + "Lot2,25,10,3\nLot1,400,10,8\n",
       "row 5, column label: \"Lot1\" comes back after another label; its rows were 2 to 3: keep a "
       "data set's rows together",
       2},
      {head + "Lot2,x25,10,3\n", "row 4, column size: \"x25\" is not a number", 1},
      {head + "Lot2,25,10,3\nLot2,0,10,3\n", "row 5, column size: \"0\" is not above 0", 1},
      {head + "Lot2,-1E2,10,3\n", "row 4, column size: \"-1E2\" is not above 0", 1},
      {head + "Lot2,1e999,10,3\n", "row 4, column size: \"1e999\" is not a number", 1},
      {head + "Lot1,400,10,3.5\n", "row 4, column positive: \"3.5\" is not a whole number", 0},
      {head + "Lot2,25,+5,3\n", "row 4, column tested: \"+5\" is not a whole number", 1},
      {head + "Lot2,25,0,0\n", "row 4, column tested: \"0\" is not above 0", 1},
      {head + "Lot2,25,10,-1\n", "row 4, column positive: \"-1\" is below 0", 1},
      {head + "Lot2,25,10,11\n", "row 4, column positive: \"11\" is more than the 10 tested", 1},
      {head + "Lot2,25,10,\n", "row 4, column positive: the cell is empty", 1},
      {head + "Lot2,25\n", "row 4, column tested: the cell is empty", 1},  // a short row
      {head + " ,25,10,1\n", "row 4, column label: the cell is empty", 1},
      {head + "Lot1,1E2,10,3\n",
       "row 4, column size: \"1E2\" is the size of row 3 again: a data set's sizes differ", 0},
      {sizesTable(51), "row 52, column size: \"51\" is a size beyond the 50 a data set may have",
       0},
      {samples + "Lot1,25,maybe\n",
       "row 3, column result: \"maybe\" is not a result: 1 or 0, + or -, positive or negative, pos "
       "or neg, yes or no",
       0},
      {head + "\"Lot2,25,10,1\n",
       "row 4, column label: the quote before \"Lot2,25,10,1 \" is not closed at the end of the "
       "file",
       0},  // which data set the row belongs to is not known
      {head + "Lot2,25,10,\"1\n",
       "row 4, column positive: the quote before \"1 \" is not closed at the end of the file", 1},
      {head + "Lot2,25,10,1,\"\n",
       "row 4, column E: the quote that opens the cell is not closed at the end of the file", 1},
      {head + "\"Lot2\",\"" + std::string(1001, '9') + "\",10,3\n",
       "row 4, column size: \"9999999999999999999999999999999999999999...\" is longer than 1000 "
       "characters",
       1},
      {"label,size,tested,positive,specificity\nA,1,2,1,0.9\nA,2,2,1,\n",
       "row 3, column specificity: \"\" differs from \"0.9\" in row 2, the data set's first row",
       0},
      {"label;size;tested;positive;sensitivity\nA;1;2;1;0\n",
       "row 2, column sensitivity: \"0\" is not above 0 and at most 1", 0},
      {"label;size;tested;positive;sensitivity\nA;1;2;1;1,01\n",
       "row 2, column sensitivity: \"1,01\" is not above 0 and at most 1", 0},
  };
  for (const auto& c : cases) {
    const Reading reading = readTable(c.table);
    EXPECT_EQ(reading.fault, std::string(" *** FAULT - data file lots.csv, ") + c.fault + " ***")
        << c.table;
    // A bad first row of Lot2 leaves 1 delivered, because its label alone ends Lot1. A bad third
    // row of Lot1 leaves 0, since that data set was never finished. Where Lot1 comes back after
    // Lot2, both earlier ones are out, which makes 2.
    EXPECT_EQ(reading.dataSets.size(), c.delivered) << c.table;
  }
}

TEST(TableReader, QuotesTheTextFoundOnOneLineCutAtACharacter) {
  // The first character takes 2 bytes and the 37 letters bring it to 39, so the second two-byte
  // character lies on both sides of the limit of 40 and is left out whole.
  const std::string label = "\xC3\xA9" + std::string(37, 'e') + "\xC3\xA9" + "more";
  // The label stands in rows 3 and 5 with "x" between them. Its first data set has a single row,
  // which gives the wording "its row was 3".
  const Reading reading = readTable("label,size,tested,positive\nA,1,2,1\n\"" + label +
                                    "\",1,2,1\n\"x\",2,1,1\n\"" + label + "\",3,2,1\n");
  // Cut before the character that would reach past 40 bytes, not inside it.
  EXPECT_EQ(reading.fault, " *** FAULT - data file lots.csv, row 5, column label: \"\xC3\xA9" +
                               std::string(37, 'e') +
                               "...\" comes back after another label; its row was 3: keep a data "
                               "set's rows together ***");
  // CR, LF and tab are three control characters, so three blanks stand between 1 and 2 in the
  // fault.
  const Reading lineEnds = readTable("label,size,tested,positive\nA,\"1\r\n\t2\",2,1\n");
  EXPECT_EQ(lineEnds.fault,
            " *** FAULT - data file lots.csv, row 2, column size: \"1   2\" is not a number ***");
}

// A table is text as a classic file is: its label cut to 79 bytes where a
// character begins, and a NUL byte a fault that names its row.
TEST(TableReader, CutsALabelWhereACharacterBeginsAndRefusesANulByte) {
  // The sign takes three bytes. "Lots " and 24 of them make 5 + 72 = 77 bytes; a 25th would end at
  // 80, past the 79 that are read, so the field ends in three blanks instead.
  const std::string euro = "\xE2\x82\xAC";
  std::string euros;
  for (int i = 0; i < 25; ++i) euros += euro;
  std::istringstream table("label,size,tested,positive\nLots " + euros + ",1,5,1\n");
  TableReader reader(table, "data file lots.csv");
  DataSet dataSet;
  ASSERT_TRUE(reader.read(dataSet));
  EXPECT_EQ(dataSet.label, "Lots " + euros.substr(0, 24 * euro.size()) + std::string(3, ' '));
  using namespace std::string_literals;
  // The s suffix makes a std::string of the literal's full length; taken as a const char*, the
  // table would end at the NUL byte and the reader would not meet it.
  EXPECT_EQ(
      readTable("label,size,tested,positive\nLot 1,1,5,1\nLot\0 2,1,5,1\n"s).fault,
      " *** FAULT - data file lots.csv, row 3: the file is not text: it holds a NUL byte ***");
}

}  // namespace
}  // namespace kvalo
