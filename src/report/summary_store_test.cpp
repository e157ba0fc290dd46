/*
 * Checks that rows come out of the store bit for bit as they went in, whether they stayed in
 * memory or passed through the temporary file. The rows are a pure function of their index, so the
 * checks build the expected ones again instead of keeping a copy. Small blocks, of four to seven
 * rows, make a handful of rows enough to reach the file, and device files stand in for a disk that
 * fails on writing or on reading.
 */
#include "report/summary_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fault_testing.h"

namespace kvalo {
namespace {

// Every row different in every byte that matters, labels with any byte.
SummaryEntry rowNumber(int i) {
  SummaryEntry entry;
  // The label has six to eight bytes for the indices used, so the entry's own blanks fill the
  // rest; the lone byte E9 is not valid UTF-8 and must survive as it is.
  const std::string label = std::to_string(i) + "\xE9.  \t";
  for (int c = 0; c < SUMMARY_LABEL_LENGTH && c < static_cast<int>(label.size()); ++c)
    entry.label[c] = label[c];
  // One step above 1/(i + 1) sets a last bit that any rounding on the way would lose: row 1 holds
  // the double next above 0.5.
  entry.estimate = i % 3 == 0 ? -1.0 : std::nextafter(1.0 / (i + 1), 1.0);
  entry.lowerLimit = i * 1e-300;
  // The index goes into the lowest bits of the fraction and also into the exponent, so row 1 is (1
  // + 2^-52) times 2^-999.
  entry.upperLimit = std::ldexp(1.0 + i * 0x1p-52, i % 2000 - 1000);
  entry.estimateCase = static_cast<EstimateCase>(i % 3);
  // The flags follow different remainders, so two bits exchanged in the case byte show up in some
  // row.
  entry.hasEstimate = i % 2 == 0;
  entry.hasLower = i % 5 != 0;
  entry.hasUpper = i % 7 != 0;
  entry.lowerAtEnd = i % 5 == 1;
  entry.upperAtEnd = i % 7 == 2;
  entry.accurate = i % 11 == 3;
  return entry;
}

std::vector<SummaryEntry> rowsOf(SummaryStore& store) {
  std::vector<SummaryEntry> rows;
  store.forEach([&](const SummaryEntry& entry) { rows.push_back(entry); });
  return rows;
}

void expectRows(const std::vector<SummaryEntry>& rows, int count) {
  // Checked first, since the loop indexes rows up to count.
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const SummaryEntry expected = rowNumber(i);
    ASSERT_EQ(rows[i].labelText(), expected.labelText()) << i;
    // Exact: the summary prints from these, and a changed last bit can move a rounding.
    ASSERT_EQ(rows[i].estimate, expected.estimate) << i;
    ASSERT_EQ(rows[i].lowerLimit, expected.lowerLimit) << i;
    ASSERT_EQ(rows[i].upperLimit, expected.upperLimit) << i;
    ASSERT_EQ(rows[i].estimateCase, expected.estimateCase) << i;
    ASSERT_EQ(rows[i].hasEstimate, expected.hasEstimate) << i;
    ASSERT_EQ(rows[i].hasLower, expected.hasLower) << i;
    ASSERT_EQ(rows[i].hasUpper, expected.hasUpper) << i;
    ASSERT_EQ(rows[i].lowerAtEnd, expected.lowerAtEnd) << i;
    ASSERT_EQ(rows[i].upperAtEnd, expected.upperAtEnd) << i;
    ASSERT_EQ(rows[i].accurate, expected.accurate) << i;
  }
}

TEST(SummaryStore, GivesBackEveryRowExactlyAndInOrderAcrossMemoryAndTheTemporaryFile) {
  // Blocks of 7 rows, 2 of them in memory: 100 rows fill 14 blocks, 12 of
  // them in the file, and leave 2 rows in a block being filled.
  const struct {
    int count;
    const char* catches;
  } cases[] = {
      {0, "an empty run"},
      {6, "a block not yet full"},
      {14, "the memory blocks exactly full, no file"},
      {15, "the first row past memory"},
      {21, "one block in the file, none being filled"},
      {100, "many blocks in the file"},
  };
  for (const auto& c : cases) {
    SummaryStore store(7, 2);
    for (int i = 0; i < c.count; ++i) store.append(rowNumber(i));
    EXPECT_EQ(store.size(), static_cast<std::size_t>(c.count)) << c.catches;
    expectRows(rowsOf(store), c.count);
  }
}

TEST(SummaryStore, ReadsBackAgainAndKeepsAppendingAfterAReading) {
  // With blocks of 5, 23 rows end three rows into a block, so the second round of appending must
  // go on filling a block that has already been read.
  SummaryStore store(5, 1);
  for (int i = 0; i < 23; ++i) store.append(rowNumber(i));
  expectRows(rowsOf(store), 23);
  for (int i = 23; i < 61; ++i) store.append(rowNumber(i));
  expectRows(rowsOf(store), 61);
}

TEST(SummaryStore, KeepsTheRowsInMemoryWhenTheTemporaryFileFails) {
  const struct {
    SummaryStore::SpillOpener open;
    const char* catches;
  } cases[] = {
      {[]() -> std::FILE* { return nullptr; }, "no temporary file to be had"},
      {[] { return std::fopen("/dev/full", "w+b"); }, "every write fails: a full disk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.catches);
    SummaryStore store(4, 1, c.open);
    // Twelve full blocks and two rows, with room for one block in memory: the store has to keep
    // the blocks it could not write, or the rows would be lost.
    for (int i = 0; i < 50; ++i) store.append(rowNumber(i));
    expectRows(rowsOf(store), 50);
  }
}

TEST(SummaryStore, AFailedReadBackIsAFault) {
  // A file that takes the writes but gives nothing back.
  SummaryStore store(4, 0, [] { return std::fopen("/dev/null", "w+b"); });
  // Nine rows fill two blocks of 4, and no block may stay in memory, so the reading depends on the
  // file. Appending stands outside the fault check: the fault has to come from the reading.
  for (int i = 0; i < 9; ++i) store.append(rowNumber(i));
  EXPECT_EQ(faultLinesOf([&] { rowsOf(store); }),
            std::vector<std::string>{" *** FAULT - cannot read back the summary rows ***"});
}

}  // namespace
}  // namespace kvalo
