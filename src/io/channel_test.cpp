/*
 * Checks the exact bytes that the console and the report file make of rendered lines, and the
 * faults raised when a stream or file fails. Console tests pass string streams in place of
 * standard output and standard error, so state carried from one call to the next shows in the
 * strings. Where file contents matter, the OutputFile is closed or destroyed before the bytes are
 * read back.
 */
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
#include "io/channel_testing.h"

namespace kvalo {
namespace {

// Binary mode keeps CR LF as two characters on systems that translate line ends; a file that
// cannot be opened reads as empty.
std::string fileContents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Only a name is made; the process id keeps test programs running side by side apart.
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
  // The lost line never counted as the last one shown, so finish ends this one instead. With a
  // failing status finish returns before it tests the streams, and the fault is not named twice.
  console.writeError({" *** FAULT - input/output error on standard output ***"});
  EXPECT_EQ(console.finish(EXIT_FAILURE), EXIT_FAILURE);
  EXPECT_EQ(err.str(), "\n*** FAULT - input/output error on standard output ***\n");
}

TEST(Console, ALostFinalLineEndIsNotASuccess) {
  std::ostringstream out, err;
  Console console(out, err);
  console.screen().writeLine(" Program completed");
  // The line itself got out; what fails is the "\n" that finish adds, so finish must notice, name
  // the fault and replace the success status.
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
  // 0.125 is exact in binary, so F(6, 2) meets a true tie and gives 0.13, with two blanks to fill
  // six columns; X(1) adds the third.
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
      // About 1.2 million bytes against a buffer of 131072: it drains nine times on the way and is
      // left partly filled at the end.
      for (int i = 0; i < 20000; ++i) {
        const std::string line = " line " + std::to_string(i) + std::string(i % 97, '.');
        file.writeLine(line);
        expected += line + "\r\n";
      }
      // Without close, the end of this block destroys the object, and its destructor writes the
      // rest before the contents are read.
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
  // Added as a single character, '\0' stays in the string; a C call given this path would stop
  // there.
  EXPECT_THROW(OutputFile(path.string() + '\0' + "x", "X.OUT"), Fault);
  EXPECT_FALSE(std::filesystem::exists(path));  // the name before the NUL was not created
}

TEST(OutputFile, AFullDiskIsAFaultAtTheLatestOnClose) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // This device opens but refuses data. The short line only waits in the buffer, so close makes
  // the first real write and meets the failure.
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

TEST(LineRecorder, KeepsRenderedLines) {
  LineRecorder recorder;
  recorder.write({X(1), I(3), SLASH(), X(1), "x"}, {7});
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"   7", " x"}));
}

TEST(Console, WarningsAreLinesOfTheirOwnBesideTheConsoleLines) {
  std::ostringstream out, err;
  Console console(out, err);
  console.warnings().takeLine("first");
  console.errors().writeLine(" Fault - no non-zero digits");
  console.warnings().takeLine("second");
  console.writeError({" *** FAULT - the end ***"});
  EXPECT_EQ(console.finish(EXIT_FAILURE), EXIT_FAILURE);
  // The first warning leaves standard error at a line start, so the fault line skips its leading
  // "\n". That line stays open until the second warning ends it; finish ends the last one.
  EXPECT_EQ(err.str(),
            "kvalo: warning: first\nFault - no non-zero digits\nkvalo: warning: second\n"
            "*** FAULT - the end ***\n");
  EXPECT_EQ(out.str(), "");
}

TEST(Console, ClearScreenWritesTheClearSequenceOnlyOnATerminal) {
  std::ostringstream out, err;
  Console console(out, err);
  console.clearScreen();
  EXPECT_EQ(out.str(), "");
  console.setTerminal(true);
  // A string stream is not std::cout, so the bytes are written without trying the platform's own
  // clearing call.
  console.clearScreen();
  EXPECT_EQ(out.str(), "\x1b[H\x1b[2J");
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace kvalo
