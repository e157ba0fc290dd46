#include "io/channel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fault.h"

namespace kvalo {
namespace {

std::string fileContents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::filesystem::path temporaryPath(const char* name) {
  return std::filesystem::temp_directory_path() /
         (std::string("kvalo_channel_") + name + "_" + std::to_string(::getpid()));
}

TEST(Console, ShowsEachLineAfterAMoveWithoutItsControlColumn) {
  std::ostringstream out, err;
  Console console(out, err);
  console.screen().write({"$", "Name of data file: "});
  console.screen().write({X(1), "A", SLASH(), SLASH(), X(1), "B"});
  console.errors().writeLine(" Fault - no non-zero digits");
  EXPECT_EQ(out.str(), "\nName of data file: \nA\n\nB");  // the cursor stays behind a line
  EXPECT_EQ(err.str(), "\nFault - no non-zero digits");
  EXPECT_EQ(console.finish(EXIT_SUCCESS), EXIT_SUCCESS);
  EXPECT_EQ(err.str(), "\nFault - no non-zero digits\n");  // the last line's stream gets the end
  EXPECT_EQ(out.str(), "\nName of data file: \nA\n\nB");
}

TEST(Console, FinishEndsNothingWhenNothingWasShown) {
  std::ostringstream out, err;
  Console console(out, err);
  EXPECT_EQ(console.finish(EXIT_FAILURE), EXIT_FAILURE);
  EXPECT_EQ(out.str() + err.str(), "");
}

TEST(Console, WritesFaultLinesOnStandardError) {
  std::ostringstream out, err;
  Console console(out, err);
  console.screen().writeLine(" Reading");
  console.writeError({" *** FAULT - first ***", " second"});
  EXPECT_EQ(console.finish(EXIT_FAILURE), EXIT_FAILURE);
  EXPECT_EQ(out.str(), "\nReading");
  EXPECT_EQ(err.str(), "\n*** FAULT - first ***\nsecond\n");
}

TEST(Console, AFailedWriteIsAFault) {
  std::ostringstream out, err;
  Console console(out, err);
  out.setstate(std::ios::badbit);
  try {
    console.screen().writeLine(" lost");
    FAIL() << "no fault";
  } catch (const Fault& fault) {
    EXPECT_EQ(fault.lines,
              std::vector<std::string>{" *** FAULT - input/output error on standard output ***"});
  }
  console.writeError({" *** FAULT - input/output error on standard output ***"});
  EXPECT_EQ(console.finish(EXIT_FAILURE), EXIT_FAILURE);
  EXPECT_EQ(err.str(), "\n*** FAULT - input/output error on standard output ***\n");
}

TEST(Console, ALostFinalLineEndIsNotASuccess) {
  std::ostringstream out, err;
  Console console(out, err);
  console.screen().writeLine(" Program completed");
  out.setstate(std::ios::badbit);
  EXPECT_EQ(console.finish(EXIT_SUCCESS), EXIT_FAILURE);
  EXPECT_EQ(err.str(), "\n*** FAULT - input/output error on standard output ***\n");
}

TEST(Console, ClearScreenBytesGoOutsideTheLineConvention) {
  std::ostringstream out, err;
  Console console(out, err);
  console.setTerminal(true);
  console.clearScreen();
  EXPECT_EQ(out.str(), "\x1b[H\x1b[2J");
  EXPECT_EQ(console.finish(EXIT_SUCCESS), EXIT_SUCCESS);
  EXPECT_EQ(out.str(), "\x1b[H\x1b[2J");  // not a console line: no final line end
}

TEST(OutputFile, WritesLinesUnchangedWithCarriageReturnLineFeed) {
  const auto path = temporaryPath("lines");
  OutputFile file(path.string(), "SEEDS.OUT");
  file.write({X(1), "Report", SLASH(), SLASH(), X(1), F(6, 2)}, {0.125});
  file.writeLine("");
  file.close();
  file.close();  // closing twice does no harm
  EXPECT_EQ(fileContents(path), " Report\r\n\r\n   0.13\r\n\r\n");
  std::filesystem::remove(path);
}

TEST(OutputFile, EveryLineReachesTheFileClosedOrLeftByAFault) {
  // Several buffers' worth, line lengths that never divide one evenly; a
  // fault leaves the file to the destructor, and the reports before it stay.
  std::string expected;
  for (const bool closed : {true, false}) {
    const auto path = temporaryPath(closed ? "closed" : "left");
    expected.clear();
    {
      OutputFile file(path.string(), "LONG.OUT");
      for (int i = 0; i < 20000; ++i) {
        const std::string line = " line " + std::to_string(i) + std::string(i % 97, '.');
        file.writeLine(line);
        expected += line + "\r\n";
      }
      if (closed) file.close();
    }
    EXPECT_EQ(fileContents(path), expected) << (closed ? "closed" : "left by a fault");
    std::filesystem::remove(path);
  }
}

TEST(OutputFile, AFileThatCannotBeCreatedIsAFault) {
  const auto path = temporaryPath("missing_directory") / "X.OUT";
  try {
    OutputFile file(path.string(), "X.OUT" + std::string(55, ' '));
    FAIL() << "no fault";
  } catch (const Fault& fault) {
    EXPECT_EQ(fault.lines,
              std::vector<std::string>{" *** FAULT - cannot write the output file X.OUT ***"});
  }
}

TEST(OutputFile, ANameWithANulByteIsNotCutShort) {
  const auto path = temporaryPath("nul");
  EXPECT_THROW(OutputFile(path.string() + '\0' + "x", "X.OUT"), Fault);
  EXPECT_FALSE(std::filesystem::exists(path));  // the name before the NUL was not created
}

TEST(OutputFile, AFullDiskIsAFaultAtTheLatestOnClose) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  OutputFile file("/dev/full", "FULL.OUT");
  try {
    file.writeLine(" one line that fits in the buffer");
    file.close();
    FAIL() << "no fault";
  } catch (const Fault& fault) {
    EXPECT_EQ(fault.lines,
              std::vector<std::string>{" *** FAULT - cannot write the output file FULL.OUT ***"});
  }
}

// A trimmed line goes straight into a file's buffer when it is of the plain
// form, and through the work line otherwise; both ways must give the lines
// and faults the work line gives a channel that takes lines one by one.
TEST(MemoryFile, TrimsAsTheWorkLineDoesEveryWay) {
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
      direct.writeTrimmed(c.layout, {"Lot.7", c.a, c.b, 0.5}, c.trimming, directFaults);
      lines.writeTrimmed(c.layout, {"Lot.7", c.a, c.b, 0.5}, c.trimming, lineFaults);
    } else if (&c.layout == &LIMITS) {
      direct.writeTrimmed(c.layout, {95.0, c.a, c.b}, c.trimming, directFaults);
      lines.writeTrimmed(c.layout, {95.0, c.a, c.b}, c.trimming, lineFaults);
    } else {
      direct.writeTrimmed(c.layout, {c.a, c.b}, c.trimming, directFaults);
      lines.writeTrimmed(c.layout, {c.a, c.b}, c.trimming, lineFaults);
    }
    ASSERT_EQ(lines.lines.size(), 1u) << c.catches;
    EXPECT_EQ(direct.text(), lines.lines[0] + "\r\n") << c.catches;
    EXPECT_EQ(directFaults.lines, lineFaults.lines) << c.catches;
  }
  // The usual limits, checked by hand against the layout.
  MemoryFile file;
  LineRecorder faults;
  file.writeTrimmed(LIMITS, {95.0, 0.0045678901, 0.0312345678}, {2, true, 26, 2}, faults);
  EXPECT_EQ(file.text(), " 95.0 % confidence limits 0.0046 to 0.031\r\n");
  EXPECT_TRUE(faults.lines.empty());
}

TEST(LineRecorder, KeepsRenderedLines) {
  LineRecorder recorder;
  recorder.write({X(1), I(3), SLASH(), X(1), "x"}, {7});
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"   7", " x"}));
}

TEST(Console, ClearScreenWritesTheClearSequenceOnlyOnATerminal) {
  std::ostringstream out, err;
  Console console(out, err);
  console.clearScreen();
  EXPECT_EQ(out.str(), "");
  console.setTerminal(true);
  console.clearScreen();
  EXPECT_EQ(out.str(), "\x1b[H\x1b[2J");
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace kvalo
