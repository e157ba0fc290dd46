#include "report/trimmed_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "io/channel_testing.h"

namespace kvalo {
namespace {

// A trimmed line goes straight into a file's buffer when it is of the plain
// form, and through the work line otherwise; both ways must give the lines
// and faults the work line gives a channel that takes lines one by one.
TEST(WriteTrimmed, TrimsAsTheWorkLineDoesEveryWay) {
  const Layout LIMITS = {F(4, 1), " % confidence limits ", F(12, 10), " to ", F(12, 10)};
  const Layout ROW = {X(1), A(10), F(14, 10, 3)};
  const Layout SHORT_FIELD = {"x = ", F(5, 4), " and ", F(12, 10)};
  const Layout ADJACENT = {"x ", F(6, 4), F(4, 2)};
  const double NaN = std::nan("");
  const struct {
    const Layout& layout;
    double a, b;
    Trimming trimming;
    const char* catches;
  } cases[] = {
      {LIMITS, 0.0045678901, 0.0312345678, {2, true, 26, 2}, "the usual limits"},
      {LIMITS, 0.9960000000, 0.0996, {2, true, 26, 2}, "carries into a new digit"},
      {LIMITS, 0.00000000001, 0.5, {2, true, 26, 2}, "no non-zero digit: fault, the rest trimmed"},
      {LIMITS, 0.00000000001, 1.0, {2, true, 26, 2}, "every number faults: no close-up"},
      {LIMITS, NaN, 0.25, {2, true, 26, 2}, "asterisks: a point missing, the work line's way"},
      {LIMITS, 0.0123, 0.0456, {3, true, 26, 2}, "more numbers than points"},
      {LIMITS, 0.0123, 0.0456, {2, true, 1, 2}, "the level's point counted first"},
      {ROW, 0.0123, 0.0456, {3, false, 12, 2}, "a summary row, no close-up"},
      {SHORT_FIELD, 0.9999, 0.5, {2, true, 1, 2}, "no digit before the point: the work line's way"},
      {ADJACENT, 0.4567, 0.96, {2, true, 1, 1}, "digits running into the next number's"},
  };
  for (const auto& c : cases) {
    MemoryFile direct;
    LineRecorder directFaults;
    LineRecorder lines;
    LineRecorder lineFaults;
    if (&c.layout == &ROW) {
      writeTrimmed(direct, c.layout, {"Lot.7", c.a, c.b, 0.5}, c.trimming, directFaults);
      writeTrimmed(lines, c.layout, {"Lot.7", c.a, c.b, 0.5}, c.trimming, lineFaults);
    } else if (&c.layout == &LIMITS) {
      writeTrimmed(direct, c.layout, {95.0, c.a, c.b}, c.trimming, directFaults);
      writeTrimmed(lines, c.layout, {95.0, c.a, c.b}, c.trimming, lineFaults);
    } else {
      writeTrimmed(direct, c.layout, {c.a, c.b}, c.trimming, directFaults);
      writeTrimmed(lines, c.layout, {c.a, c.b}, c.trimming, lineFaults);
    }
    ASSERT_EQ(lines.lines.size(), 1u) << c.catches;
    EXPECT_EQ(direct.text(), lines.lines[0] + "\r\n") << c.catches;
    EXPECT_EQ(directFaults.lines, lineFaults.lines) << c.catches;
  }
  // The usual limits, checked by hand against the layout.
  MemoryFile file;
  LineRecorder faults;
  writeTrimmed(file, LIMITS, {95.0, 0.0045678901, 0.0312345678}, {2, true, 26, 2}, faults);
  EXPECT_EQ(file.text(), " 95.0 % confidence limits 0.0046 to 0.031\r\n");
  EXPECT_TRUE(faults.lines.empty());
}

}  // namespace
}  // namespace kvalo
