#pragma once
// The data sets of a table, as a spreadsheet or a LIMS exports it: a header
// row naming the columns (in any case and order, blanks around the names
// ignored, other columns passed over), then either
// - counts, one row per size: label, size, tested, positive; or
// - one row per sample or pool: label, size, result (1/0, +/-,
//   positive/negative, pos/neg or yes/no, in any case), the rows of one
//   label and one size counted.
// Optional sensitivity and specificity columns give a data set its own test,
// the same on each of its rows. Consecutive rows of one label are one data
// set, its sizes in the order they first appear; a label may not come back
// after another. The rules of the classic data file hold (sizes above 0,
// whole counts, positives at most the number tested, at most MAX_SIZES
// distinct sizes), and a fault names the file, the row as the spreadsheet
// numbers it (the header's first), the column and the text found. Rows are
// read as they come and a data set is held only until it ends, so memory
// does not grow with the number of data sets.

#include <array>
#include <bit>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data_set.h"
#include "reader/data_set_source.h"
#include "reader/label_history.h"
#include "reader/table_file.h"

namespace kvalo {

/// The longest cell of a column the reader takes; a longer one is a fault.
constexpr std::size_t MAX_CELL_LENGTH = 1000;

/// Reads the data sets of a table one at a time.
class TableReader : public DataSetSource {
 public:
  /// Reads from file, which must stay open while the reader is used; `place`
  /// names it in the faults ("data file lots.csv").
  TableReader(std::istream& file, std::string place,
              LabelHistory::SpillOpener openSpill = openTemporaryFile);
  ~TableReader() override = default;
  // The table file's fault of a NUL byte names this reader's place.
  TableReader(const TableReader&) = delete;
  TableReader& operator=(const TableReader&) = delete;
  TableReader(TableReader&&) = delete;
  TableReader& operator=(TableReader&&) = delete;

  /// Fills dataSet with the next data set and returns true; false after the
  /// last. The data set before a row that begins another is delivered before
  /// that row is checked. A defect raises a Fault of one line,
  /// " *** FAULT - <place>, row R, column C: ... ***".
  bool read(DataSet& dataSet) override;

  /// The columns the reader knows.
  enum class Column { Label, Size, Tested, Positive, Result, Sensitivity, Specificity };
  static constexpr std::size_t COLUMN_COUNT = 7;

 private:
  /// A test figure as the data set's first row gives it.
  struct TestFigure {
    std::optional<double> value;
    std::string text;
  };
  /// A row of the table with the cells of the known columns.
  struct Row {
    std::uint64_t number = 0;
    std::array<std::string_view, COLUMN_COUNT> cells;  // in the file's buffer, or in kept
    std::array<bool, COLUMN_COUNT> cut{};
    std::optional<std::uint64_t> unclosedCell;   // where the file ended inside quotes
    std::array<std::string, COLUMN_COUNT> kept;  // the cells of a row not split where it lies
  };
  struct KeptColumn {
    std::uint64_t position;
    Column column;
  };

  void readHeader();
  bool nextRow();
  void readRowCells();
  bool startsAnotherDataSet();
  void startDataSet(DataSet& dataSet);
  void addRow(DataSet& dataSet);
  void endDataSet();
  void checkTest(Column column, TestFigure& figure);
  /// Where the data set holds this size, or -1 with the slot it would take.
  int sizeIndex(const DataSet& dataSet, double size, std::size_t& freeSlot) const;

  std::string_view cellOf(Column column);
  double numberIn(Column column);
  int wholeNumberIn(Column column);
  bool resultIn();
  void checkLabel();
  [[noreturn]] void faultAt(std::uint64_t row, std::string_view column,
                            const std::string& what) const;
  [[noreturn]] void fault(std::string_view column, const std::string& what);
  [[noreturn]] void fault(Column column, const std::string& what);
  /// A fault that quotes the text found, then says what is wrong with it.
  [[noreturn]] void fault(Column column, std::string_view text, std::string_view what);
  [[noreturn]] void badCell(Column column, std::string_view text);
  [[noreturn]] void unclosedQuote();

  TableFile file_;
  std::string place_;
  LabelHistory history_;
  bool headerRead_ = false;
  bool ended_ = false;
  bool counts_ = true;  // false: one row per sample
  std::array<bool, COLUMN_COUNT> present_{};
  std::vector<KeptColumn> kept_;              // in the order of their cells
  std::vector<std::uint64_t> keptPositions_;  // the same, as the file splits a row
  std::vector<std::size_t> keptSlots_;
  std::uint64_t labelCell_ = 0;
  bool hasTest_ = false;  // a sensitivity or a specificity column
  Row row_;
  bool pending_ = false;  // row_ is the first row of the next data set
  // The data set being read.
  std::string label_;
  std::uint64_t labelHash_ = 0;
  bool labelChecked_ = true;  // against the labels before it
  std::uint64_t firstRow_ = 0;
  std::uint64_t lastRow_ = 0;
  std::array<std::uint64_t, MAX_SIZES> sizeRows_{};
  /// The data set's sizes by their bits, at most half full: each slot holds a
  /// size's index, or NO_SIZE.
  static constexpr std::size_t SIZE_SLOTS = 128;
  static constexpr std::uint8_t NO_SIZE = 0xFF;
  static_assert(SIZE_SLOTS >= 2 * static_cast<std::size_t>(MAX_SIZES) &&
                std::has_single_bit(SIZE_SLOTS) && MAX_SIZES < NO_SIZE);
  std::array<std::uint8_t, SIZE_SLOTS> sizeSlots_{};
  TestFigure sensitivity_;
  TestFigure specificity_;
  std::string number_;  // a number's text with its decimal comma made a point
};

}  // namespace kvalo
