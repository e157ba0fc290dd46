#pragma once
// The records and cells of a table as spreadsheets write it (RFC 4180): cells
// split by a separator, records ended by CR LF, LF or CR, and a cell that
// begins with a quote running to its closing quote, separators and line ends
// inside it included, a doubled quote standing for one. A UTF-8 byte-order
// mark at the start is passed over. The file is read strictly forward; only
// the cells a caller keeps are copied, and only up to a limit, so a record of
// any width or length costs no more memory than a short one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <utility>

#include "reader/read_buffer.h"

namespace kvalo {

/// How a cell ended.
enum class CellEnd {
  Separator,     // another cell of the record follows
  RecordEnd,     // the record's line end, or the end of the file
  UnclosedQuote  // the file ended inside the cell's quotes
};

/// A table file, one record and one cell at a time.
class TableFile {
 public:
  explicit TableFile(std::istream& stream);

  /// Finds the separator before the first record is read: of ",", ";" and
  /// tab, the one found most often outside quotes in the first record that
  /// holds anything else, among the file's first READ_BUFFER_SIZE characters
  /// (a tie goes to tab, then ";"); "," when there is none.
  char findSeparator();
  /// The separator the cells are split by.
  char separator() const { return separator_; }

  /// Starts the next record; false at the end of the file.
  bool nextRecord();
  /// The current record's number, from 1: blank records count too, and a
  /// record whose quotes hold line ends counts once.
  std::uint64_t recordNumber() const { return recordNumber_; }
  /// Reads the current record's next cell, its quotes taken away: appended to
  /// `kept` up to `limit` characters (`cut` is set when the cell holds more),
  /// or passed over when `kept` is null.
  CellEnd nextCell(std::string* kept, std::size_t limit, bool& cut);
  /// Splits the current record where it lies, when it lies whole in what is
  /// at hand and no quote in it is doubled or followed by more of its cell,
  /// as nearly every record a spreadsheet writes: the cell at positions[i]
  /// (ascending, `count` of them) becomes cells[slots[i]], a view of the
  /// buffer valid until the next record is started, cut to `limit`
  /// characters (cut[slots[i]] set), empty where the record has no such cell.
  /// Otherwise returns false, having taken nothing, and the record is read
  /// with nextCell.
  bool splitAtHand(const std::uint64_t* positions, const std::size_t* slots, std::size_t count,
                   std::string_view* cells, bool* cut, std::size_t limit);
  /// Whether the current record's cells so far hold anything but blanks and tabs.
  bool recordHasContent() const { return hasContent_; }
  /// Who phrases the fault of a NUL byte, which makes the file no text file
  /// (ReadBuffer::onNotText).
  void onNotText(std::function<void(std::uint64_t line)> raise) {
    buffer_.onNotText(std::move(raise));
  }

 private:
  enum class Kind : unsigned char { Plain, Separator, LineEnd };

  /// The first separator or line end from p on, or last.
  const char* plainEnd(const char* p, const char* last) const;
  /// Takes the characters from `from` to `to` into the cell.
  void take(const char* from, const char* to);
  /// Takes the line end at first(): a CR and the LF right after it are one.
  void takeLineEnd();
  /// The next character is at hand; false at the end of the file.
  bool atHand();

  ReadBuffer buffer_;
  char separator_ = ',';
  std::array<Kind, 256> kinds_{};
  bool started_ = false;  // the byte-order mark has been looked for
  std::uint64_t recordNumber_ = 0;
  bool hasContent_ = false;
  // The cell being read.
  std::string* kept_ = nullptr;
  std::size_t limit_ = 0;
  bool cut_ = false;
};

}  // namespace kvalo
