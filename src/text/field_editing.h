#pragma once
// Fixed-column field editing: every line the program writes is rendered here
// from a layout of literals, blank columns, line ends and value fields
// (A, Aw, Iw, Fw.d, Gw.d). Numbers are rounded on their exact binary value,
// to nearest with exact ties away from zero, and a value that does not fit
// its field prints as asterisks.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "float32.h"

namespace kvalo {

/// One layout item: a literal, nX, "/", or a value field, repeated `repeat` times.
struct Item {
  enum class Kind { Literal, Blanks, LineEnd, Text, Integer, Fixed, General };
  Kind kind = Kind::Literal;
  std::string literal;  // Literal only
  int width = 0;        // Blanks: n; Text: w (0 for plain A); Integer, Fixed, General: w
  int decimals = 0;     // Fixed: d decimals; General: d significant digits
  int repeat = 1;       // value fields only: rF14.10 takes r consecutive values

  Item(const char* text) : literal(text) {}  // NOLINT: a literal reads as itself in a layout
  Item(std::string text) : literal(std::move(text)) {}  // NOLINT
  Item(Kind k, int w, int d, int r) : kind(k), width(w), decimals(d), repeat(r) {}
};

/// A line or lines as the report lays them out. Resolved once, when it is
/// made: runs of literals and blank columns become one literal, and the
/// columns a rendering can take are counted, so that a rendering writes
/// straight into its destination's memory.
class Layout {
 public:
  Layout() = default;
  Layout(std::initializer_list<Item> items);  // NOLINT: a layout reads as its items
  explicit Layout(std::vector<Item> items);

  const std::vector<Item>& items() const { return items_; }
  std::vector<Item>::const_iterator begin() const { return items_.begin(); }
  std::vector<Item>::const_iterator end() const { return items_.end(); }
  /// Lines a rendering gives.
  int lineCount() const { return lineCount_; }
  /// Columns of all its lines together at the most, the texts of plain A fields left out.
  std::size_t fixedColumns() const { return fixedColumns_; }
  /// Whether a plain A field takes a text of any length.
  bool hasPlainText() const { return hasPlainText_; }

 private:
  std::vector<Item> items_;
  int lineCount_ = 1;
  std::size_t fixedColumns_ = 0;
  bool hasPlainText_ = false;
};

Item X(int n);                         ///< n blank columns
Item SLASH();                          ///< ends the current line
Item A();                              ///< a text, all its characters
Item A(int w);                         ///< a text in w columns
Item I(int w, int repeat = 1);         ///< an integer in w columns
Item F(int w, int d, int repeat = 1);  ///< d decimals in w columns
Item G(int w, int d, int repeat = 1);  ///< d significant digits in w columns

/// One value taken by a value field; 32-bit floats are edited on their exact value.
class Value {
 public:
  Value(double v);              // NOLINT: values are written as they stand
  Value(Float32 v);             // NOLINT
  Value(int v);                 // NOLINT
  Value(std::int64_t v);        // NOLINT
  Value(std::string_view v);    // NOLINT
  Value(const char* v);         // NOLINT
  Value(const std::string& v);  // NOLINT

  enum class Kind { Real, Integer, Text };
  Kind kind() const { return kind_; }
  double real() const { return real_; }
  std::int64_t integer() const { return integer_; }
  std::string_view text() const { return text_; }

 private:
  Kind kind_;
  double real_ = 0;
  std::int64_t integer_ = 0;
  std::string_view text_;
};

using Values = std::initializer_list<Value>;

/// Receives the lines of a rendering one at a time.
class LineSink {
 public:
  virtual ~LineSink() = default;
  /// Takes one finished line (as written to a file, without line end).
  virtual void takeLine(std::string_view line) = 0;
};

/// The most columns renderDirect can write for layout and values, line ends left out.
std::size_t columnsOf(const Layout& layout, Values values);

/// Renders a layout straight into memory at out, which holds at least
/// columnsOf(layout, values) + lineCount() * lineEnd.size() characters: each
/// line followed by lineEnd. Returns the end of what was written.
char* renderDirect(char* out, const Layout& layout, Values values, std::string_view lineEnd);

/// Renders a layout line by line, handing each finished line to sink; buffer is
/// scratch space that keeps its capacity from one call to the next.
void renderEach(const Layout& layout, Values values, std::string& buffer, LineSink& sink);

/// Renders a layout into its lines (each line as written to a file, without line end).
std::vector<std::string> renderLines(const Layout& layout, Values values = {});

/// Renders a one-line layout.
std::string renderLine(const Layout& layout, Values values = {});

/// Renders a one-line layout into a fixed-length text, from column 1, blank padded
/// to the text's length (longer results are cut to it).
void renderInto(std::string& text, const Layout& layout, Values values = {});

/// The decimal digits of n, as an I field writes it; zero has one.
int decimalDigits(std::uint64_t n);

/// A text at the left of a field of `width` columns, blank padded; a text
/// that fills the field or more whole, with one blank after it, so that the
/// next field never joins it.
std::string leftAligned(std::string_view text, int width);

/// x to `digits` significant digits (at least 1), as a lab writes a
/// result: rounded as every field is, the zeros that count kept; in plain
/// decimals from 0.0001 up to below 1000000 (3.0, 330, 1100, 0.0046),
/// otherwise as a mantissa and a power of ten (2.4E+08, 1.5E-05). Zero is
/// "0"; a value with no finite form is "*", as a field it does not fit.
std::string significantText(double x, int digits);

}  // namespace kvalo
