#include "text/trimming.h"

#include <gtest/gtest.h>

#include "text/field_editing.h"

namespace kvalo {
namespace {

std::string workLine(const std::string& text) {
  std::string line = text;
  line.resize(WORK_LINE_LENGTH, ' ');
  return line;
}

constexpr const char* NO_POINT = " Fault - couldnt find decimal point";
constexpr const char* NO_DIGITS = " Fault - no non-zero digits";

struct TrimCase {
  std::string line;
  int numberIndex;
  bool closeUp;
  std::string expected;
  const char* fault;  // the console line, or nullptr
};

// Keeps the fault lines trimToSignificantDigits hands over.
struct FaultLines : LineSink {
  void takeLine(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

void expectTrims(const std::vector<TrimCase>& cases, int firstColumn = 1) {
  for (const auto& c : cases) {
    FaultLines console;
    std::string line = workLine(c.line);
    trimToSignificantDigits(line, 2, c.numberIndex, c.closeUp, console, firstColumn);
    EXPECT_EQ(line, workLine(c.expected)) << c.line;
    const std::vector<std::string> faults =
        c.fault ? std::vector<std::string>{c.fault} : std::vector<std::string>{};
    EXPECT_EQ(console.lines, faults) << c.line;
  }
}

TEST(trimToSignificantDigits, KeepsTwoSignificantDigitsInTheSameColumns) {
  expectTrims({
      {"0.0123456789", 0, false, "0.012", nullptr},
      {"0.0125000000", 0, false, "0.013", nullptr},  // 0.01249999999 as printed in F12.10
      {"0.1000000000", 0, false, "0.10", nullptr},
      {"0.0996000000", 0, false, "0.100", nullptr},  // the carry lands on the last skipped zero
      {"0.9960000000", 0, false, "1.00", nullptr},   // the carry lands on the 0 before the point
      {"0.0000000000", 0, false, "0.0000000000", NO_DIGITS},
      {"1.0000000000", 0, false, "1.0000000000", NO_DIGITS},
      {"95.0 % limits 0 to 1", 1, false, "95.0 % limits 0 to 1", NO_POINT},
      {"  0.0123456789    x", 0, false, "  0.012           x", nullptr},  // later text stays put
  });
}

TEST(trimToSignificantDigits, ClosesUpOnRequestAndCountsFullStops) {
  const std::string limits = "95.0 % confidence limits 0.0045678901 to 0.0312345678";
  expectTrims({
      {limits, 1, true, "95.0 % confidence limits 0.0046 to 0.0312345678", nullptr},
      {"95.0 % confidence limits 0.0046 to 0.0312345678", 2, true,
       "95.0 % confidence limits 0.0046 to 0.031", nullptr},
      {limits, 1, false, "95.0 % confidence limits 0.0046       to 0.0312345678", nullptr},
      {limits, 3, true, limits, NO_POINT},
      {"Estimated proportion of infected seeds = 0.0123456789", 0, true,
       "Estimated proportion of infected seeds = 0.012", nullptr},
  });
}

TEST(trimToSignificantDigits, TouchesOnlyTheNumbersOwnDigits) {
  // The first significant digit is the tenth decimal: nothing is dropped, so
  // neither the number nor the word after it may change.
  const std::string tiny = "95.0 % confidence limits 0.0000000004 to 0.0000000039";
  expectTrims({
      {tiny, 1, true, tiny, nullptr},
      {tiny, 2, true, tiny, nullptr},
      {"1 0.0000000049 to 1", 0, true, "1 0.0000000049 to 1", nullptr},
      {"1 0.0000000996 to 1", 0, true, "1 0.000000100 to 1", nullptr},  // rounds within its run
  });
}

TEST(trimToSignificantDigits, FullStopsCanBeCountedFromALaterColumn) {
  // A summary row whose label holds a full stop: from column 1 the label's
  // stop is number 0; counted from the first number field on, it is not.
  const std::string row = " Lot.123456  0.0123456789  0.0045678901  0.0312345678";
  expectTrims({{row, 0, false, " Lot.12      0.0123456789  0.0045678901  0.0312345678", nullptr}});
  expectTrims({{row, 0, false, " Lot.123456  0.012         0.0045678901  0.0312345678", nullptr},
               {row, 2, false, " Lot.123456  0.0123456789  0.0045678901  0.031", nullptr}},
              12);
}

}  // namespace
}  // namespace kvalo
