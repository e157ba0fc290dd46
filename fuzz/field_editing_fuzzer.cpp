// Drives the field editor with arbitrary layouts and values (and each G
// field's value to significant digits as a reported result), and the trimming
// of report numbers (trimToSignificantDigits, closeBlankRunsWithin) with arbitrary and with
// rendered work lines.
//
// Every field is checked against an oracle built on the C library's exact
// decimal expansion of a double ("%.1100f" prints every digit of the binary
// value), rounded half away from zero on the digit string, so a field must
// match its text column for column: exactly its width, asterisks only when
// the value does not fit.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/checks.h"
#include "io/channel_testing.h"
#include "report/trimmed_line.h"
#include "text/field_editing.h"
#include "text/text.h"
#include "text/trimming.h"

namespace kvalo {
namespace {

using fuzz::require;

// Digits of a non-negative value: integer digits without leading zeros, then
// the fraction digits.
struct Digits {
  std::string integer;
  std::string fraction;
};

Digits exactDigits(double magnitude) {
  static char buffer[1500];  // 309 integer digits at most, 1100 decimals
  const int n = std::snprintf(buffer, sizeof buffer, "%.1100f", magnitude);
  require(n > 0 && n < static_cast<int>(sizeof buffer), "expansion fits its buffer");
  const std::string text(buffer, static_cast<std::size_t>(n));
  const std::size_t point = text.find('.');
  Digits digits{text.substr(0, point), text.substr(point + 1)};
  const std::size_t first = digits.integer.find_first_not_of('0');
  digits.integer.erase(0, first == std::string::npos ? digits.integer.size() : first);
  return digits;
}

// Keeps the first `keep` characters of a digit string, rounding half away from
// zero on the next one; true when the carry ran out of the kept digits.
bool roundDigits(std::string& digits, std::size_t keep) {
  const bool up = keep < digits.size() && digits[keep] >= '5';
  digits.resize(keep, '0');
  if (!up) return false;
  for (std::size_t i = keep; i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  return true;
}

std::string stars(int width) { return std::string(static_cast<std::size_t>(width), '*'); }

std::string rightJustified(const std::string& text, int width) {
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

// Fw.d: nothing when the value does not fit.
std::optional<std::string> expectedFixed(double x, int width, int decimals) {
  if (!std::isfinite(x)) return std::nullopt;
  const Digits exact = exactDigits(std::fabs(x));
  std::string all = exact.integer + exact.fraction;
  const std::size_t integerCount = exact.integer.size();
  const bool carried = roundDigits(all, integerCount + static_cast<std::size_t>(decimals));
  std::string integer = (carried ? "1" : "") + all.substr(0, integerCount);
  integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size()));
  std::string text = (x < 0 ? "-" : "") + integer + "." + all.substr(integerCount);
  if (static_cast<int>(text.size()) > width) return std::nullopt;
  if (integer.empty() && static_cast<int>(text.size()) < width) text.insert(text.find('.'), "0");
  return rightJustified(text, width);
}

constexpr int G_FIXED_TRAILING_BLANKS = 4;

// The digits of a finite value other than 0 rounded to `digits` significant
// ones, and its exponent k: the value is 0.mantissa * 10^k.
std::string roundedMantissa(double x, int digits, int& k) {
  const Digits exact = exactDigits(std::fabs(x));
  const std::string all = exact.integer + exact.fraction;
  const std::size_t first = all.find_first_not_of('0');
  k = static_cast<int>(exact.integer.size()) - static_cast<int>(first);
  std::string mantissa = all.substr(first);
  if (roundDigits(mantissa, static_cast<std::size_t>(digits))) {
    mantissa = "1" + mantissa.substr(0, mantissa.size() - 1);
    ++k;
  }
  return mantissa;
}

std::string expectedGeneral(double x, int width, int digits) {
  if (!std::isfinite(x)) return stars(width);
  int k = 1;  // zero takes the fixed form with one digit before the point's place
  std::string mantissa;
  if (x != 0) mantissa = roundedMantissa(x, digits, k);
  if (k >= 0 && k <= digits) {
    const auto fixed = expectedFixed(x, width - G_FIXED_TRAILING_BLANKS, digits - k);
    if (!fixed) return stars(width);
    return *fixed + std::string(G_FIXED_TRAILING_BLANKS, ' ');
  }
  const int magnitude = std::abs(k);
  char exponent[8];
  std::snprintf(exponent, sizeof exponent, magnitude < 100 ? "E%c%02d" : "%c%03d",
                k < 0 ? '-' : '+', magnitude);
  std::string text = (x < 0 ? "-" : "") + std::string(".") + mantissa + exponent;
  if (static_cast<int>(text.size()) > width) return stars(width);
  if (static_cast<int>(text.size()) < width) text.insert(text.find('.'), "0");
  return rightJustified(text, width);
}

// significantText: the same rounding, in plain decimals for k from -3 to 6,
// else d.ddd and a power of ten of at least two digits.
std::string expectedSignificant(double x, int digits) {
  if (!std::isfinite(x) || digits < 1) return "*";
  if (x == 0) return "0";
  int k = 0;
  const std::string mantissa = roundedMantissa(x, digits, k);
  std::string text = x < 0 ? "-" : "";
  if (k >= -3 && k <= 6) {
    if (k <= 0) return text + "0." + std::string(static_cast<std::size_t>(-k), '0') + mantissa;
    const auto integerDigits = static_cast<std::size_t>(k);
    if (mantissa.size() <= integerDigits)
      return text + mantissa + std::string(integerDigits - mantissa.size(), '0');
    return text + mantissa.substr(0, integerDigits) + "." + mantissa.substr(integerDigits);
  }
  text += mantissa.substr(0, 1);
  if (digits > 1) text += "." + mantissa.substr(1);
  char exponent[8];
  std::snprintf(exponent, sizeof exponent, "E%c%02d", k - 1 < 0 ? '-' : '+', std::abs(k - 1));
  return text + exponent;
}

std::string expectedInteger(std::int64_t v, int width) {
  const std::string text = std::to_string(v);
  return static_cast<int>(text.size()) > width ? stars(width) : rightJustified(text, width);
}

std::string expectedText(const std::string& text, int width) {
  if (width == 0) return text;
  const auto w = static_cast<std::size_t>(width);
  if (text.size() >= w) return text.substr(0, w);
  return rightJustified(text, width);
}

double consumeReal(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:  // any bit pattern: subnormals, infinities, NaNs
      return std::bit_cast<double>(input.ConsumeIntegral<std::uint64_t>());
    case 1:  // a 32-bit float, widened as the report widens its float values
      return static_cast<double>(std::bit_cast<float>(input.ConsumeIntegral<std::uint32_t>()));
    case 2: {  // near a decimal midpoint, where rounding is decided
      const auto units =
          static_cast<double>(input.ConsumeIntegralInRange<std::int64_t>(-2000000, 2000000));
      return (units + 0.5) / std::pow(10.0, input.ConsumeIntegralInRange(0, 12));
    }
    default:
      return input.ConsumeFloatingPoint<double>();
  }
}

// Renders a layout whose values are given at run time.
std::vector<std::string> render(const Layout& layout, const std::vector<Value>& v) {
  switch (v.size()) {
    case 0:
      return renderLines(layout, {});
    case 1:
      return renderLines(layout, {v[0]});
    case 2:
      return renderLines(layout, {v[0], v[1]});
    case 3:
      return renderLines(layout, {v[0], v[1], v[2]});
    default:
      return renderLines(layout, {v[0], v[1], v[2], v[3]});
  }
}

// Writes a layout whose values are given at run time to a channel.
void writeValues(Channel& out, const Layout& layout, const std::vector<Value>& v) {
  switch (v.size()) {
    case 0:
      return out.write(layout, {});
    case 1:
      return out.write(layout, {v[0]});
    case 2:
      return out.write(layout, {v[0], v[1]});
    case 3:
      return out.write(layout, {v[0], v[1], v[2]});
    default:
      return out.write(layout, {v[0], v[1], v[2], v[3]});
  }
}

void writeTrimmedValues(Channel& out, const Layout& layout, const std::vector<Value>& v,
                        const Trimming& trimming, LineSink& faults) {
  switch (v.size()) {
    case 0:
      return writeTrimmed(out, layout, {}, trimming, faults);
    case 1:
      return writeTrimmed(out, layout, {v[0]}, trimming, faults);
    case 2:
      return writeTrimmed(out, layout, {v[0], v[1]}, trimming, faults);
    case 3:
      return writeTrimmed(out, layout, {v[0], v[1], v[2]}, trimming, faults);
    default:
      return writeTrimmed(out, layout, {v[0], v[1], v[2], v[3]}, trimming, faults);
  }
}

constexpr std::size_t MAX_LAYOUT_VALUES = 4;
constexpr int MAX_ITEMS = 10;

// A random layout, its values and the lines it must give.
void fuzzLayout(FuzzedDataProvider& input) {
  std::vector<Item> layout;
  std::vector<Value> values;
  std::vector<std::string> texts;  // the text values, which the Values refer to
  texts.reserve(MAX_LAYOUT_VALUES);
  std::vector<std::string> expected(1);
  for (int n = input.ConsumeIntegralInRange(0, MAX_ITEMS); n > 0; --n) {
    const int kind = input.ConsumeIntegralInRange(0, 6);
    if (kind == 0) {
      layout.emplace_back(input.ConsumeRandomLengthString(40));
      expected.back() += layout.back().literal;
    } else if (kind == 1) {
      const int blanks = input.ConsumeIntegralInRange(0, 80);
      layout.push_back(X(blanks));
      expected.back() += std::string(static_cast<std::size_t>(blanks), ' ');
    } else if (kind == 2) {
      layout.push_back(SLASH());
      expected.emplace_back();
    } else {
      const int repeat = input.ConsumeIntegralInRange(1, 3);
      if (values.size() + static_cast<std::size_t>(repeat) > MAX_LAYOUT_VALUES) break;
      const int width = input.ConsumeIntegralInRange(kind == 3 ? 0 : 1, 60);
      const int decimals = input.ConsumeIntegralInRange(kind == 6 ? 1 : 0, 30);
      layout.push_back(kind == 3   ? (width == 0 ? A() : A(width))
                       : kind == 4 ? I(width, repeat)
                       : kind == 5 ? F(width, decimals, repeat)
                                   : G(width, decimals, repeat));
      if (kind == 3) layout.back().repeat = repeat;
      for (int r = 0; r < repeat; ++r) {
        if (kind == 3) {
          texts.push_back(input.ConsumeRandomLengthString(100));
          values.emplace_back(texts.back());
          expected.back() += expectedText(texts.back(), width);
        } else if (kind == 4) {
          const auto v = input.ConsumeBool() ? input.ConsumeIntegral<std::int64_t>()
                                             : std::int64_t{input.ConsumeIntegral<int>()};
          values.emplace_back(v);
          expected.back() += expectedInteger(v, width);
        } else {
          const double v = consumeReal(input);
          values.emplace_back(v);
          expected.back() += kind == 5 ? expectedFixed(v, width, decimals).value_or(stars(width))
                                       : expectedGeneral(v, width, decimals);
          if (kind == 6)
            require(significantText(v, decimals) == expectedSignificant(v, decimals),
                    "a value to significant digits as its digits say");
        }
      }
    }
  }
  const std::vector<std::string> lines = render(Layout(layout), values);
  if (lines != expected) {
    for (std::size_t i = 0; i < std::max(lines.size(), expected.size()); ++i) {
      std::fprintf(stderr, "line %zu\n  rendered [%s]\n  expected [%s]\n", i,
                   i < lines.size() ? lines[i].c_str() : "(none)",
                   i < expected.size() ? expected[i].c_str() : "(none)");
    }
    require(false, "every field rendered as its descriptor says");
  }
  // Straight into a file's buffer, the same lines, each ended by CR LF.
  std::string joined;
  for (const std::string& line : expected) joined += line + "\r\n";
  // A small buffer sends a long rendering the line-by-line way.
  MemoryFile direct(1 + static_cast<std::size_t>(input.ConsumeIntegralInRange(0, 1000)));
  writeValues(direct, Layout(layout), values);
  require(direct.text() == joined, "a rendering straight into a buffer gives the same lines");
}

// A line holding numbers as the report trims it, written both ways: straight
// into a file's buffer (trimmed where it was rendered, when it is of the plain
// form) and through the work line to a channel that takes lines one by one.
void fuzzTrimmedLine(FuzzedDataProvider& input) {
  std::vector<Item> items;
  std::vector<Value> values;
  std::vector<std::string> texts;
  texts.reserve(MAX_LAYOUT_VALUES);
  for (int n = input.ConsumeIntegralInRange(1, MAX_ITEMS); n > 0; --n) {
    const int kind = input.ConsumeIntegralInRange(0, 3);
    if (kind == 0) {
      items.emplace_back(input.ConsumeRandomLengthString(12));
    } else if (kind == 1) {
      items.push_back(X(input.ConsumeIntegralInRange(0, 4)));
    } else if (values.size() < MAX_LAYOUT_VALUES && kind == 2) {
      items.push_back(A(input.ConsumeIntegralInRange(0, 12)));
      texts.push_back(input.ConsumeRandomLengthString(12));
      values.emplace_back(texts.back());
    } else if (values.size() < MAX_LAYOUT_VALUES) {
      const int width = input.ConsumeIntegralInRange(1, 16);
      items.push_back(F(width, input.ConsumeIntegralInRange(0, std::min(width, 12))));
      values.emplace_back(input.ConsumeBool() ? input.ConsumeProbability<double>()
                                              : consumeReal(input));
    }
  }
  Trimming trimming;
  trimming.numbers = input.ConsumeIntegralInRange(0, 4);
  trimming.closeUp = input.ConsumeBool();
  trimming.firstColumn = input.ConsumeIntegralInRange(1, 71);
  trimming.significantDigits = input.ConsumeIntegralInRange(1, 10);
  const Layout layout(items);

  MemoryFile direct;
  LineRecorder directFaults;
  LineRecorder lines;
  LineRecorder lineFaults;
  writeTrimmedValues(direct, layout, values, trimming, directFaults);
  writeTrimmedValues(lines, layout, values, trimming, lineFaults);
  std::string joined;
  for (const std::string& line : lines.lines) joined += line + "\r\n";
  if (direct.text() != joined) {
    std::fprintf(stderr, "trimming %d numbers from column %d to %d digits, close-up %d\n",
                 trimming.numbers, trimming.firstColumn, trimming.significantDigits,
                 trimming.closeUp ? 1 : 0);
    std::fprintf(stderr, "  in place  [%s]\n  work line [%s]\n", direct.text().c_str(),
                 joined.c_str());
    require(false, "a line trimmed where it was rendered is the work line's");
  }
  require(directFaults.lines == lineFaults.lines, "both ways write the same trimming faults");
}

// Closing up keeps the non-blank characters in order, leaves single blanks before
// the last of them and blanks after, and keeps the line's length.
void checkClosedUp(const std::string& before, const std::string& after) {
  require(after.size() == before.size(), "closing up keeps the line's length");
  std::string kept;
  for (char c : before.substr(0, WORK_LINE_LENGTH))
    if (c != ' ') kept += c;
  std::string found;
  for (char c : after.substr(0, WORK_LINE_LENGTH))
    if (c != ' ') found += c;
  require(kept == found, "closing up keeps every non-blank character in order");
  const std::size_t last = after.find_last_not_of(' ');
  if (last != std::string::npos)
    require(after.substr(0, last).find("  ") == std::string::npos,
            "no two blanks stand together before the last non-blank");
}

constexpr char NO_POINT[] = " Fault - couldnt find decimal point";
constexpr char NO_DIGITS[] = " Fault - no non-zero digits";

// Trims one line both ways and checks what each way may change.
void trimLine(const std::string& original, int significantDigits, int numberIndex,
              int firstColumn) {
  std::string open = original;
  LineRecorder openFaults;
  trimToSignificantDigits(open, significantDigits, numberIndex, false, openFaults, firstColumn);
  require(open.size() == original.size(), "trimming keeps the line's length");
  require(openFaults.lines.size() <= 1, "at most one trimming fault");
  if (!openFaults.lines.empty()) {
    require(openFaults.lines[0] == NO_POINT || openFaults.lines[0] == NO_DIGITS,
            "a trimming fault is one of its two messages");
    require(open == original, "a line that cannot be trimmed stays unchanged");
  }
  for (std::size_t c = 0; c < open.size(); ++c) {
    if (open[c] == original[c]) continue;
    const bool digitOrBlank = open[c] == ' ' || (open[c] >= '0' && open[c] <= '9');
    require(digitOrBlank, "trimming writes only digits and blanks");
    require((original[c] >= '0' && original[c] <= '9') || open[c] == '1',
            "trimming changes only digits, besides the carry's 1");
  }

  std::string closed = original;
  LineRecorder closedFaults;
  trimToSignificantDigits(closed, significantDigits, numberIndex, true, closedFaults, firstColumn);
  require(closedFaults.lines == openFaults.lines, "closing up changes no fault");
  if (closedFaults.lines.empty()) {
    std::string expected = open;
    closeBlankRunsWithin(expected, WORK_LINE_LENGTH);
    require(closed == expected, "trimming with close-up is trimming, then closing up");
    checkClosedUp(open, closed);
  }
}

// A work line as the report builds it: a text, then a proportion in F12.10.
void fuzzWorkLine(FuzzedDataProvider& input) {
  const auto proportion = input.ConsumeProbability<double>();
  const std::string before = input.ConsumeRandomLengthString(30);
  std::string line(WORK_LINE_LENGTH, ' ');
  renderInto(line, {X(1), before, F(12, 10), " to"}, {proportion});
  trimLine(line, 2, 0, 1);

  // The number in its field, rounded to ten decimals and then to two digits,
  // stays within half a unit of its second digit of the proportion.
  if (before.find('.') != std::string::npos || before.size() + 13 > WORK_LINE_LENGTH) return;
  std::string trimmed = line;
  LineRecorder faults;
  trimToSignificantDigits(trimmed, 2, 0, false, faults);
  if (!faults.lines.empty()) return;
  const std::string field = trimmed.substr(1 + before.size(), 12);
  const double shown = std::strtod(field.c_str(), nullptr);
  const double unit = std::pow(10.0, std::floor(std::log10(proportion)) - 1);
  require(std::fabs(shown - proportion) <= 0.5 * unit * (1 + 1e-9) + 0.5e-10,
          "a trimmed proportion stays within half a unit of its second digit");
}

}  // namespace
}  // namespace kvalo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  switch (input.ConsumeIntegralInRange(0, 4)) {
    case 0:
      kvalo::fuzzLayout(input);
      break;
    case 4:
      kvalo::fuzzTrimmedLine(input);
      break;
    case 1: {
      std::string line = input.ConsumeBytesAsString(kvalo::WORK_LINE_LENGTH);
      line.resize(kvalo::WORK_LINE_LENGTH, ' ');
      const int digits = input.ConsumeIntegralInRange(1, 10);
      const int numberIndex = input.ConsumeIntegralInRange(0, 4);
      kvalo::trimLine(line, digits, numberIndex, input.ConsumeIntegralInRange(1, 71));
      break;
    }
    case 2: {
      std::string line = input.ConsumeBytesAsString(kvalo::WORK_LINE_LENGTH);
      line.resize(kvalo::WORK_LINE_LENGTH, ' ');
      std::string closed = line;
      kvalo::closeBlankRunsWithin(closed, kvalo::WORK_LINE_LENGTH);
      kvalo::checkClosedUp(line, closed);
      break;
    }
    default:
      kvalo::fuzzWorkLine(input);
  }
  return 0;
}
