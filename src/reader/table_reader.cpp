/*
 * Turns the rows of a table into data sets, one for each call of read, and raises a one-line fault
 * at a defect. The first call reads the header, which settles the cells to keep and whether rows
 * carry counts or single results. Rows then pass one at a time through the shared row_, whose
 * cells are views that hold only until the next row is read. A data set is known to be over when a
 * row with another label comes or the table ends; such a row waits in row_, marked by pending_,
 * for the next call. The check for a returning label is put off until the data set ends or another
 * fault is about to be raised.
 */
#include "reader/table_reader.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <utility>

#include "fault.h"
#include "reader/scanner.h"
#include "text/text.h"
#include "text/utf8.h"

namespace kvalo {

namespace {

using Column = TableReader::Column;

// The order must be that of the enum Column, whose values index this array. The names are in lower
// case because the header's names are lowered before they are compared.
constexpr std::string_view COLUMN_NAMES[TableReader::COLUMN_COUNT] = {
    "label", "size", "tested", "positive", "result", "sensitivity", "specificity"};

constexpr std::size_t NAMES_SHOWN = 20;
constexpr std::size_t TEXT_SHOWN = 40;  // characters of a cell a fault quotes
constexpr std::string_view CUT_MARK = "...";
constexpr int LETTERS = 26;

// Kept in lower case, since resultIn lowers the cell before it searches these lists.
constexpr std::string_view POSITIVE_RESULTS[] = {"1", "+", "positive", "pos", "yes"};
constexpr std::string_view NEGATIVE_RESULTS[] = {"0", "-", "negative", "neg", "no"};

std::size_t indexOf(Column column) { return static_cast<std::size_t>(column); }
std::string_view nameOf(Column column) { return COLUMN_NAMES[indexOf(column)]; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the text given, so it lives no longer than that text. Only blanks and
// tabs go; a line end from inside quotes stays.
std::string_view trimmed(std::string_view text) {
  if (text.empty() || (!isBlank(text.front()) && !isBlank(text.back()))) return text;
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Changes ASCII letters only, so the result does not depend on the locale and the bytes of a UTF-8
// character pass through unchanged.
std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

/// A cell's text as a fault quotes it: its first characters, cut where a
/// UTF-8 character begins, line ends and other control characters shown as
/// blanks, so that the fault stays one line.
std::string quoted(std::string_view text) {
  std::string shown = "\"";
  std::size_t length = text.size();
  // text[length] is the first byte left out. If it continues a character, the cut moves back to
  // where that character begins: with a two-byte character at bytes 39 and 40, a cut at 40 becomes
  // one at 39.
  if (length > TEXT_SHOWN) {
    length = TEXT_SHOWN;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0U) == 0x80U) --length;
  }
  for (const char c : text.substr(0, length)) {
    // As a plain char, which may be signed, a byte above 0x7F could be negative and count as a
    // control character, which would blank out UTF-8 text.
    const auto code = static_cast<unsigned char>(c);
    shown += code < 0x20U || code == 0x7FU ? ' ' : c;
  }
  if (length < text.size()) shown += CUT_MARK;
  return shown + "\"";
}

/// A column as a spreadsheet names it: A ... Z, AA, AB, ...
std::string columnLetters(std::uint64_t index) {
  std::string letters;
  // These are digits of base 26 without a zero, hence the n - 1. Index 25 gives n = 26, which is
  // "Z" and then stops; index 26 gives n = 27, which is "A" with n = 1 left over, so "AA".
  for (std::uint64_t n = index + 1; n > 0; n = (n - 1) / LETTERS)
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % LETTERS));
  return letters;
}

/// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

std::string rowsText(const LabelHistory::Rows& rows) {
  if (rows.first == rows.last) return "its row was " + std::to_string(rows.first);
  return "its rows were " + std::to_string(rows.first) + " to " + std::to_string(rows.last);
}

}  // namespace

TableReader::TableReader(std::istream& file, std::string place, LabelHistory::SpillOpener openSpill)
    : file_(file), place_(std::move(place)), history_(std::move(openSpill)) {
  // The NUL byte stands in the record being read, or, before the first, in
  // its line.
  file_.onNotText([this](std::uint64_t line) {
    const std::uint64_t row = file_.recordNumber() > 0 ? file_.recordNumber() : line;
    faultAt(row, "", "the file is not text: it holds a NUL byte");
  });
}

// Raises at once, without looking at the label, so checkLabel can report through it. An empty
// column leaves that part of the line out.
void TableReader::faultAt(std::uint64_t row, std::string_view column,
                          const std::string& what) const {
  std::string line = " *** FAULT - " + place_ + ", row " + std::to_string(row);
  if (!column.empty()) line += ", column " + std::string(column);
  raiseFault({line + ": " + what + " ***"});
}

// If the label does come back, checkLabel raises its own fault and the one given here is not
// reached, so the earlier row is the one reported. While the header is read no label is waiting,
// and the check returns at once.
void TableReader::fault(std::string_view column, const std::string& what) {
  // A label that comes back stands in the data set's first row, before this one.
  checkLabel();
  faultAt(row_.number, column, what);
}

void TableReader::fault(Column column, const std::string& what) { fault(nameOf(column), what); }

void TableReader::fault(Column column, std::string_view text, std::string_view what) {
  fault(column, quoted(text) + std::string(what));
}

// Called for a cell that is empty or was cut, so text that is not empty means the cell passed the
// length limit.
void TableReader::badCell(Column column, std::string_view text) {
  if (text.empty()) fault(column, "the cell is empty");
  fault(column, text, " is longer than " + std::to_string(MAX_CELL_LENGTH) + " characters");
}

// Looks a data set's label up once, however often it is called. It reports firstRow_ and label_
// rather than row_, because by then row_ may already hold the first row of the next data set.
void TableReader::checkLabel() {
  if (labelChecked_) return;
  labelChecked_ = true;
  if (std::optional<LabelHistory::Rows> earlier = history_.find(label_, labelHash_)) {
    faultAt(firstRow_, nameOf(Column::Label),
            quoted(trimmed(label_)) + " comes back after another label; " + rowsText(*earlier) +
                ": keep a data set's rows together");
  }
}

// Callers must have tested row_.unclosedCell, which is read here without a check. A known column
// is named as in COLUMN_NAMES and its text quoted; another cell, whose text was not kept, is named
// by its letters.
void TableReader::unclosedQuote() {
  const std::uint64_t cell = *row_.unclosedCell;
  for (const KeptColumn& kept : kept_) {
    if (kept.position != cell) continue;
    fault(kept.column, "the quote before " + quoted(row_.cells[indexOf(kept.column)]) +
                           " is not closed at the end of the file");
  }
  fault(columnLetters(cell), "the quote that opens the cell is not closed at the end of the file");
}

// Takes the first record with content as the header, then derives from it the shape of the rows
// and the list of cells to keep. A table without such a record sets ended_, and read returns
// false.
void TableReader::readHeader() {
  headerRead_ = true;
  std::array<std::optional<std::uint64_t>, COLUMN_COUNT> positions{};
  std::vector<std::string> names;  // as the header writes them, for a fault
  std::string name;
  for (;;) {
    if (!file_.nextRecord()) {
      ended_ = true;  // no header: no data set
      return;
    }
    row_.number = file_.recordNumber();
    positions.fill(std::nullopt);
    names.clear();
    CellEnd end = CellEnd::Separator;
    // Cells without a name are counted too, since the position found here is matched against the
    // cell numbers of the rows below.
    for (std::uint64_t cell = 0; end == CellEnd::Separator; ++cell) {
      name.clear();
      bool cut = false;
      end = file_.nextCell(&name, MAX_CELL_LENGTH, cut);
      if (end == CellEnd::UnclosedQuote) {
        fault(columnLetters(cell),
              "the quote before " + quoted(name) + " is not closed at the end of the file");
      }
      const std::string_view text = trimmed(name);
      if (text.empty()) continue;
      if (names.size() < NAMES_SHOWN) names.push_back(quoted(text));
      // A cut name is shown in faults but not matched: "label" followed by a thousand blanks and
      // more text would otherwise be trimmed to a known name.
      if (cut) continue;
      const std::string lower = lowerCase(text);
      const auto* known = std::find(std::begin(COLUMN_NAMES), std::end(COLUMN_NAMES), lower);
      if (known == std::end(COLUMN_NAMES)) continue;
      auto& position = positions[static_cast<std::size_t>(known - std::begin(COLUMN_NAMES))];
      // Only the known names may not repeat; the unknown ones were passed over just above.
      if (position) {
        fault(columnLetters(cell),
              quoted(text) + " is the name of column " + columnLetters(*position) + " already");
      }
      position = cell;
    }
    if (file_.recordHasContent()) break;
  }

  for (std::size_t i = 0; i < COLUMN_COUNT; ++i) present_[i] = positions[i].has_value();
  // One of the two columns is enough to choose counts. A header of label, size and tested is then
  // told that positive is missing, instead of being offered both shapes.
  const bool counts = present_[indexOf(Column::Tested)] || present_[indexOf(Column::Positive)];
  const bool samples = present_[indexOf(Column::Result)];
  if (counts && samples) {
    fault("",
          "a column result and a column tested or positive: give counts per size (tested, "
          "positive) or one row per sample (result), not both");
  }
  counts_ = !samples;
  std::vector<Column> required = {Column::Label, Column::Size};
  if (counts) {
    required.push_back(Column::Tested);
    required.push_back(Column::Positive);
  } else if (samples) {
    required.push_back(Column::Result);
  }
  std::vector<std::string> missing;
  for (const Column column : required)
    if (!present_[indexOf(column)]) missing.emplace_back(nameOf(column));
  // With neither shape begun, a single entry names both ways out, so the fault still reads "no
  // column" if nothing else is missing.
  if (!counts && !samples) missing.emplace_back("result (or tested and positive)");
  if (!missing.empty()) {
    std::string shown = listed(names);
    if (names.size() == NAMES_SHOWN) shown += ", ...";
    fault("", std::string(missing.size() == 1 ? "no column " : "no columns ") + listed(missing) +
                  "; the header holds " + shown);
  }

  for (std::size_t i = 0; i < COLUMN_COUNT; ++i)
    if (positions[i]) kept_.push_back({*positions[i], static_cast<Column>(i)});
  // readRowCells walks the cells from left to right with one index into kept_, which works only in
  // the order of position. A header "Positive,notes,TESTED,Size,LABEL" keeps positions 0, 2, 3 and
  // 4.
  std::sort(kept_.begin(), kept_.end(),
            [](const KeptColumn& a, const KeptColumn& b) { return a.position < b.position; });
  // Both arrays follow the order of kept_, so entry i of each describes the same column when
  // splitAtHand is given them.
  for (const KeptColumn& kept : kept_) {
    keptPositions_.push_back(kept.position);
    keptSlots_.push_back(indexOf(kept.column));
  }
  // Label is among the required columns, so its position is set once the check for missing ones
  // has passed.
  labelCell_ = *positions[indexOf(Column::Label)];
  hasTest_ = present_[indexOf(Column::Sensitivity)] || present_[indexOf(Column::Specificity)];
}

// Moves row_ on to the next row that is not blank; false means the table has ended. When
// splitAtHand cannot split the row, readRowCells reads it cell by cell. A last row holding nothing
// but an open quote is not skipped as blank, so that its quote can be reported.
bool TableReader::nextRow() {
  for (;;) {
    if (!file_.nextRecord()) return false;
    row_.unclosedCell.reset();
    if (!file_.splitAtHand(keptPositions_.data(), keptSlots_.data(), kept_.size(),
                           row_.cells.data(), row_.cut.data(), MAX_CELL_LENGTH))
      readRowCells();
    // A row of nothing but blanks and separators is a blank row.
    if (!file_.recordHasContent() && !row_.unclosedCell) continue;
    row_.number = file_.recordNumber();
    return true;
  }
}

void TableReader::readRowCells() {
  for (const KeptColumn& kept : kept_) {
    // nextCell appends, so text left from an earlier row would run into this one.
    row_.kept[indexOf(kept.column)].clear();
    row_.cut[indexOf(kept.column)] = false;  // a short row has no such cell
  }
  std::size_t next = 0;  // the next kept column
  CellEnd end = CellEnd::Separator;
  for (std::uint64_t cell = 0; end == CellEnd::Separator; ++cell) {
    // A cell that is not kept is read with a null target, which moves past it without storing its
    // text.
    std::string* kept = nullptr;
    std::size_t index = 0;
    if (next < kept_.size() && kept_[next].position == cell) {
      index = indexOf(kept_[next++].column);
      kept = &row_.kept[index];
    }
    bool cut = false;
    end = file_.nextCell(kept, MAX_CELL_LENGTH, cut);
    if (kept != nullptr) row_.cut[index] = cut;
    if (end == CellEnd::UnclosedQuote) row_.unclosedCell = cell;
  }
  // The views are taken after the last cell, when the strings no longer change. A column that a
  // short row does not reach gets the empty view of its cleared string.
  for (const KeptColumn& kept : kept_)
    row_.cells[indexOf(kept.column)] = row_.kept[indexOf(kept.column)];
}

// What it returns is trimmed, not empty and not cut, for a cell that is either raises a fault. The
// view points into row_ and ends with the row.
std::string_view TableReader::cellOf(Column column) {
  const std::size_t index = indexOf(column);
  const std::string_view text = trimmed(row_.cells[index]);
  if (row_.cut[index] || text.empty()) badCell(column, text);
  return text;
}

double TableReader::numberIn(Column column) {
  const std::string_view text = cellOf(column);
  std::string_view number = text;
  // With ";" or tab between the cells a comma is a decimal point, as a
  // spreadsheet of a decimal-comma locale writes it.
  if (file_.separator() != ',' && text.find(',') != std::string_view::npos) {
    // The change is made in a copy, so "1,5E-3" is read as 1.5E-3 while a fault still quotes the
    // cell as the table writes it.
    number_.assign(text);
    std::replace(number_.begin(), number_.end(), ',', '.');
    number = number_;
  }
  double value = 0;
  if (!numberOf(number, value)) fault(column, text, " is not a number");
  return value;
}

int TableReader::wholeNumberIn(Column column) {
  const std::string_view text = cellOf(column);
  int value = 0;
  if (!wholeNumberOf(text, value)) fault(column, text, " is not a whole number");
  return value;
}

// A word from neither list ends in a fault, which does not return, so there is no third outcome to
// handle.
bool TableReader::resultIn() {
  const std::string_view text = cellOf(Column::Result);
  const std::string word = lowerCase(text);
  if (std::find(std::begin(POSITIVE_RESULTS), std::end(POSITIVE_RESULTS), word) !=
      std::end(POSITIVE_RESULTS))
    return true;
  if (std::find(std::begin(NEGATIVE_RESULTS), std::end(NEGATIVE_RESULTS), word) !=
      std::end(NEGATIVE_RESULTS))
    return false;
  fault(Column::Result, text,
        " is not a result: 1 or 0, + or -, positive or negative, pos or neg, "
        "yes or no");
}

bool TableReader::startsAnotherDataSet() {
  // Whether the row belongs to the data set cannot be told without its label.
  if (row_.unclosedCell && *row_.unclosedCell <= labelCell_) unclosedQuote();
  const std::size_t label = indexOf(Column::Label);
  const std::string_view cell = row_.cells[label];
  // The exact comparison settles the usual row without trimming. After it, "A " still belongs to
  // "A", but " A" does not, since leading blanks are part of a label.
  if (cell == label_) return false;
  // label_ was itself checked for length when its data set began, so a label that was cut cannot
  // be the same one.
  return row_.cut[label] || withoutTrailingBlanks(cell) != label_;
}

void TableReader::startDataSet(DataSet& dataSet) {
  if (row_.unclosedCell) unclosedQuote();
  // Called for its checks alone: an empty or too long label raises a fault here.
  cellOf(Column::Label);
  // The label keeps its leading blanks, as a classic label line does.
  const std::string_view whole = withoutTrailingBlanks(row_.cells[indexOf(Column::Label)]);
  // A copy is needed, because whole is a view into a row that the next call of nextRow replaces.
  label_.assign(whole);
  // Checked when the data set ends, or at a fault before: meanwhile the
  // labels' filter comes into the cache.
  labelHash_ = history_.expect(label_);
  labelChecked_ = false;
  firstRow_ = row_.number;
  // The first 79 characters, less a UTF-8 character the limit would split.
  dataSet.label.assign(utf8Prefix(whole, LABEL_READ_LENGTH));
  // Pads a short label with blanks, so the field has LABEL_LENGTH bytes whatever the table holds.
  dataSet.label.resize(LABEL_LENGTH, ' ');
  // The report shows the label as its label line: a line end in it would begin another.
  if (whole.find('\r') != std::string_view::npos || whole.find('\n') != std::string_view::npos) {
    // Each line end byte becomes one blank, which keeps the padded length; wholeLabel keeps the
    // bytes as they were read.
    for (char& c : dataSet.label)
      if (c == '\r' || c == '\n') c = ' ';
  }
  dataSet.wholeLabel.assign(whole);
  dataSet.sizeCount = 0;
  // Without this the sizes of the data set before would still be found, with indices that no
  // longer mean anything.
  sizeSlots_.fill(NO_SIZE);
  dataSet.test = {};
  sensitivity_ = {};
  specificity_ = {};
}

int TableReader::sizeIndex(const DataSet& dataSet, double size, std::size_t& freeSlot) const {
  // Sizes above 0 are equal just when their bits are: the bits, scattered by
  // Fibonacci hashing (Knuth), pick the first slot to look in.
  constexpr std::uint64_t FIBONACCI = 0x9E3779B97F4A7C15ULL;
  // 128 slots give a shift of 64 - 7 = 57, so the top seven bits of the product are the slot, 0 to
  // 127.
  constexpr int SLOT_SHIFT = 64 - std::countr_zero(SIZE_SLOTS);
  auto slot =
      static_cast<std::size_t>((std::bit_cast<std::uint64_t>(size) * FIBONACCI) >> SLOT_SHIFT);
  // Different sizes may fall on one slot, so the search goes on to the next, wrapping at the end,
  // until it meets the size or a free slot. It ends because the table is at most half full.
  for (;; slot = (slot + 1) % SIZE_SLOTS) {
    const std::uint8_t i = sizeSlots_[slot];
    if (i == NO_SIZE) break;
    if (dataSet.sampleSize[i] == size) return i;
  }
  // Set only when the size is new; for a size that was found, freeSlot keeps the caller's value.
  freeSlot = slot;
  return -1;
}

void TableReader::checkTest(Column column, TestFigure& figure) {
  if (!present_[indexOf(column)]) return;
  const std::size_t index = indexOf(column);
  const std::string_view text = trimmed(row_.cells[index]);
  std::optional<double> value;
  // An empty cell is allowed here, unlike in cellOf, and means that the data set has no figure of
  // its own.
  if (!text.empty()) {
    value = numberIn(column);
    // Written as a negation so that a NaN, for which both comparisons are false, would be refused
    // as well.
    if (!(*value > 0 && *value <= 1)) fault(column, text, " is not above 0 and at most 1");
  }
  // The data set's first row sets the figure, and later rows are held against it.
  if (row_.number == firstRow_) {
    figure.value = value;
    figure.text.assign(text);
    return;
  }
  // The values are compared, not the texts, so 0.9 and 0.90 agree. Two empty cells agree too,
  // while an empty cell differs from any number.
  if (value != figure.value) {
    fault(column, text,
          " differs from " + quoted(figure.text) + " in row " + std::to_string(firstRow_) +
              ", the data set's first row");
  }
}

// Checks the row completely before it writes to dataSet, so a row that raises a fault leaves no
// part of itself there. Expects startDataSet to have been called for the row's label.
void TableReader::addRow(DataSet& dataSet) {
  if (row_.unclosedCell) unclosedQuote();
  const double size = numberIn(Column::Size);
  if (!(size > 0)) fault(Column::Size, cellOf(Column::Size), " is not above 0");
  // A row of the sample shape stands for one sample tested, so only positive depends on its result
  // cell.
  int tested = 1;
  int positive = 0;
  if (counts_) {
    tested = wholeNumberIn(Column::Tested);
    if (tested <= 0) fault(Column::Tested, cellOf(Column::Tested), " is not above 0");
    positive = wholeNumberIn(Column::Positive);
    if (positive < 0) fault(Column::Positive, cellOf(Column::Positive), " is below 0");
    if (positive > tested) {
      fault(Column::Positive, cellOf(Column::Positive),
            " is more than the " + std::to_string(tested) + " tested");
    }
  } else {
    positive = resultIn() ? 1 : 0;
  }
  if (hasTest_) {
    checkTest(Column::Sensitivity, sensitivity_);
    checkTest(Column::Specificity, specificity_);
  }

  std::size_t freeSlot = 0;
  const int i = sizeIndex(dataSet, size, freeSlot);
  if (i >= 0) {
    const auto at = static_cast<std::size_t>(i);
    // With counts a size may stand in one row only. With one row per sample a repeated size is the
    // normal case and adds to the counts below.
    if (counts_) {
      fault(Column::Size, cellOf(Column::Size),
            " is the size of row " + std::to_string(sizeRows_[at]) +
                " again: a data set's sizes differ");
    }
    // Tested before the increment, since overflow of an int is undefined. positive needs no test
    // of its own: it grows by at most one for each sample and so stays at or below tested.
    if (dataSet.tested[i] == INT_MAX) {
      fault(Column::Size, cellOf(Column::Size),
            ": more than " + std::to_string(INT_MAX) + " samples of one size");
    }
    ++dataSet.tested[i];
    dataSet.positive[i] += positive;
  } else {
    const int K = dataSet.sizeCount;
    // K is the index about to be written, so this check must come before the arrays are touched.
    if (K == MAX_SIZES) {
      fault(Column::Size, cellOf(Column::Size),
            " is a size beyond the " + std::to_string(MAX_SIZES) + " a data set may have");
    }
    dataSet.sampleSize[K] = size;
    dataSet.tested[K] = tested;
    dataSet.positive[K] = positive;
    sizeRows_[static_cast<std::size_t>(K)] = row_.number;
    // The index fits in a byte and cannot be mistaken for NO_SIZE, as the class asserts MAX_SIZES
    // < NO_SIZE.
    sizeSlots_[freeSlot] = static_cast<std::uint8_t>(K);
    dataSet.sizeCount = K + 1;
  }
  lastRow_ = row_.number;
  dataSet.test.sensitivity = sensitivity_.value;
  dataSet.test.specificity = specificity_.value;
}

// The label is looked up before it is added; the other way round it would find itself and count as
// coming back.
void TableReader::endDataSet() {
  checkLabel();
  history_.add(label_, labelHash_, {firstRow_, lastRow_});
}

bool TableReader::read(DataSet& dataSet) {
  if (!headerRead_) readHeader();
  if (ended_) return false;
  // A row left over from the call before is used as it stands; reading on here would lose it.
  if (!pending_ && !nextRow()) {
    ended_ = true;
    return false;
  }
  pending_ = false;
  startDataSet(dataSet);
  addRow(dataSet);
  for (;;) {
    // The end of the table also ends the data set being read, which is still delivered; the next
    // call then returns false.
    if (!nextRow()) {
      ended_ = true;
      break;
    }
    // Only the label is judged at this point. Other defects of the new row wait for the next call,
    // after the finished data set has been handed out.
    if (startsAnotherDataSet()) {
      pending_ = true;
      break;
    }
    addRow(dataSet);
  }
  // Runs before read returns true, so a data set whose label has come back is not delivered.
  endDataSet();
  return true;
}

}  // namespace kvalo
