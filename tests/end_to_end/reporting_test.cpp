// Results in the lab's units on the built program: --per, --unit, --dilution
// and --digits in both forms of the run, their usage errors, and a dilution
// series reported diluted and to other digits.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness/harness.h"

namespace {

namespace fs = std::filesystem;
using kvalo::harness::Sandbox;
using ::testing::ElementsAre;
using Arguments = std::vector<std::string>;
using Lines = std::vector<std::string>;

// The golden case's series: 5-1-0, 0-0-0 and 5-5-5, five tubes at 1, 0.1 and 0.01 mL.
const fs::path TUBES = fs::path(KVALO_SOURCE_DIR) / "tests" / "end_to_end" / "reported_per_100_ml" /
                       "input" / "tubes.dat";

struct Tubes : Sandbox {
  Tubes() { write("tubes.dat", kvalo::harness::contentOf(TUBES)); }
};

std::size_t filesIn(const fs::path& dir) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// The lines of a text that begin with `start`.
Lines linesStarting(const std::string& text, const std::string& start) {
  Lines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(start, 0) == 0) lines.push_back(line);
  return lines;
}

// The summary's column heads and rows, between its rules.
Lines summaryOf(const std::string& text) {
  Lines lines;
  std::istringstream in(text);
  int rules = 0;
  bool summary = false;
  for (std::string line; std::getline(in, line);) {
    if (line.find("S U M M A R Y") != std::string::npos) summary = true;
    if (!summary) continue;
    if (line == std::string(52, '-')) {
      ++rules;
      continue;
    }
    if (rules == 1 || rules == 2) lines.push_back(line);
  }
  return lines;
}

TEST(Reporting, EachBadValueIsAUsageErrorOfOneLine) {
  const struct {
    Arguments arguments;
    const char* line;
  } cases[] = {
      {{"--per", "0"}, "--per 0 is out of range: it must lie above 0"},
      {{"--per=-100"}, "--per -100 is out of range: it must lie above 0"},
      {{"--per", "1e-400"}, "--per 1e-400 is out of range: it must lie above 0"},  // 0 as a double
      {{"--per", "1e400"}, "--per 1e400 is out of range: it is too large"},
      {{"--per", "hundred"}, "--per hundred is not a number"},
      {{"--per="}, "--per needs a value"},
      {{"--unit", ""}, "--unit is empty"},
      {{"--unit", "  "}, "--unit is empty"},
      {{"--unit", "m\nL"}, "--unit holds a control character"},
      {{"--density", "--dilution", "0"}, "--dilution 0 is out of range: it must lie above 0"},
      {{"--density", "--dilution", "ten"}, "--dilution ten is not a number"},
      {{"--dilution", "10"}, "--dilution needs --density"},
      {{"--seeds", "--dilution", "10"}, "--dilution needs --density"},
      {{"--digits", "0"}, "--digits 0 is out of range: it must lie from 1 to 6"},
      {{"--digits", "7"}, "--digits 7 is out of range: it must lie from 1 to 6"},
      {{"--digits", "2.5"}, "--digits 2.5 is not a whole number"},
      {{"--digits", "two"}, "--digits two is not a number"},
      {{"--digits", "2", "--digits", "3"}, "--digits is given more than once"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Tubes sandbox;
    Arguments arguments = c.arguments;
    arguments.emplace_back("tubes.dat");
    const kvalo::harness::Outcome outcome = sandbox.run("", arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, std::string("kvalo: ") + c.line + "\nTry 'kvalo --help'.\n");
    EXPECT_EQ(filesIn(sandbox.dir()), 1u) << "nothing created";
  }
}

// In the dialogue the level chooses the mode: a positive one cannot take
// --dilution, which stops the run before the output file is made.
TEST(Reporting, DilutionInTheDialoguesSeedModeIsAUsageError) {
  const Tubes sandbox;
  const kvalo::harness::Outcome seeds =
      sandbox.run("tubes.dat\ntubes.out\n95\n", {"--dilution", "10"});
  EXPECT_EQ(seeds.status, 2);
  EXPECT_TRUE(seeds.out.ends_with("Input level for confidence limits[Default is 95.0] : \n"))
      << seeds.out;
  EXPECT_EQ(seeds.err,
            "kvalo: --dilution needs density mode: give a negative level\n"
            "Try 'kvalo --help'.\n");
  EXPECT_EQ(filesIn(sandbox.dir()), 1u);

  const kvalo::harness::Outcome density =
      sandbox.run("tubes.dat\ntubes.out\n-95\n", {"--dilution", "10", "--unit", "g"});
  EXPECT_EQ(density.status, 0) << density.err;
  EXPECT_THAT(linesStarting(sandbox.read("tubes.out"), " Reported: "),
              ElementsAre(" Reported: 33 per g (95.0 % limits 11 to 98)\r",
                          " Reported: < 1.8 per g\r", " Reported: > 1600 per g\r"));
}

// Diluted ten-fold, to three digits, per gram: every figure ten times the
// density's; with --per the summary in the same units. To four digits alone,
// the summary keeps its classic figures.
TEST(Reporting, DilutionAndDigitsScaleAndRoundTheReportedFigures) {
  const Tubes sandbox;
  const kvalo::harness::Outcome diluted =
      sandbox.run("", {"--density", "--dilution", "10", "--digits", "3", "--per", "1", "--unit",
                       "g", "-o", "-", "tubes.dat"});
  ASSERT_EQ(diluted.status, 0) << diluted.err;
  EXPECT_THAT(linesStarting(diluted.out, "Reported: "),
              ElementsAre("Reported: 32.9 per g (95.0 % limits 10.7 to 97.5)",
                          "Reported: < 1.80 per g", "Reported: > 1610 per g"));
  EXPECT_THAT(
      summaryOf(diluted.out),
      ElementsAre("             Reported", " Data-set     result       Lower limit   Upper limit",
                  " Sample A    32.9          10.7          97.5",
                  " Sample B    < 1.80        0             5.40",
                  " Sample C    > 1610        797           infinity"));
  EXPECT_NE(diluted.out.find("\n       Results per g\n"), std::string::npos);

  const kvalo::harness::Outcome digits =
      sandbox.run("", {"--density", "--digits", "4", "-o", "-", "tubes.dat"});
  ASSERT_EQ(digits.status, 0) << digits.err;
  EXPECT_THAT(linesStarting(digits.out, "Reported: "),
              ElementsAre("Reported: 3.291 (95.0 % limits 1.072 to 9.754)", "Reported: < 0.1803",
                          "Reported: > 160.9"));
  EXPECT_THAT(
      summaryOf(digits.out),
      ElementsAre("             Proportion", " Data-set     infected     Lower limit   Upper limit",
                  "Sample A         3.3           1.1           9.8    ",
                  "Sample B        0             0             0.54    ",
                  "Sample C        infinity       80.          infinity"));
}

// The command line gives the golden case's report from the same options.
TEST(Reporting, BothFormsGiveTheSameReport) {
  const Tubes sandbox;
  ASSERT_EQ(sandbox.run("tubes.dat\ndialogue.out\n-95\n", {"--per", "100", "--unit", "mL"}).status,
            0);
  ASSERT_EQ(
      sandbox
          .run("", {"--density", "--per", "100", "--unit", "mL", "-o", "command.out", "tubes.dat"})
          .status,
      0);
  static const std::regex TIME("Time: [0-9:]+ on [0-9/]+");
  EXPECT_EQ(std::regex_replace(sandbox.read("dialogue.out"), TIME, "Time"),
            std::regex_replace(sandbox.read("command.out"), TIME, "Time"));
}

}  // namespace
