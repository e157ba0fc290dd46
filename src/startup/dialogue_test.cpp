/*
 * Feeds scripted replies to the start-up dialogue and checks what comes of them: the screen text,
 * the settings, the files found or written, and the faults. A test puts its files in a scratch
 * directory that is made current, then calls start(), which runs startWithDialogue and
 * beginReportsAlone and packs the result into an Outcome. The expected screen is put together in
 * the order the user would see it: BANNER, the prompts, then the header where the reports go to
 * the screen. Clock times are masked on both sides, so a comparison does not depend on when it
 * runs. The closing test needs no files and checks headerTimeLine on fixed dates.
 */
#include "startup/dialogue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fault.h"
#include "file_testing.h"
#include "io/keyboard.h"
#include "startup/start_testing.h"

namespace kvalo {
namespace {

namespace fs = std::filesystem;

// The console as a terminal shows it: every line is "\n" and the line
// without its control column, with no line break of its own.
const std::string BANNER = std::string("\n") + "\n\n\n\n" + "\n" + std::string(36, ' ') +
                           "K v a l o " + "\n" + "\n" + std::string(31, ' ') +
                           "Version 1.0 for DOS" + "\n" + "\n\n\n";
const std::string DATA_PROMPT = "\nInput name of data file [Default  extension .DAT] : ";
const std::string MUST_EXIST = "\nFile must exist already.";
const std::string LEVEL_PROMPT = "\nInput level for confidence limits[Default is 95.0] : ";

// The brackets hold the stem as the prompt shows it, in upper case and already cut; the caller
// does the cutting.
std::string outputPrompt(const std::string& shownStem) {
  return "\nInput name of output file (* = screen) [" + shownStem + ".OUT] : ";
}

const std::string TITLE = "Kvalo (Version 1.0)   (C) 2026 Seed and Plant Health Testing Laboratory";
// Round brackets matter here: braces would make a string of two characters instead of 71 equal
// signs.
const std::string RULE(71, '=');
const std::string TIME_MASK = "Time: hh:mm on DD/MM/YY";
// One entry for each line of the fault, to compare directly with Outcome::fault.
const std::vector<std::string> MUST_DIFFER = {
    " *** FAULT - output file must differ from the data file ***"};
const std::string SEEDS = "Seeds lot 7\n2\n10 100\n1 5\n20 20\n:\n";

// Only the digits of a well-formed time are replaced, so " Time: 14:05 on 21/12/94" becomes "
// Time: hh:mm on DD/MM/YY", while a time of another shape stays as it is and fails the comparison.
std::string masked(const std::string& text) {
  // Static, so that the pattern is compiled once for all the calls.
  static const std::regex TIME("Time: [0-9]{2}:[0-9]{2} on [0-9]{2}/[0-9]{2}/[0-9]{2}");
  return std::regex_replace(text, TIME, TIME_MASK);
}

// Binary mode keeps CR LF visible to the comparison. A file that cannot be opened gives an empty
// string, not an error.
std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The header lines in the output file: the control column kept, CR LF ends.
std::string fileHeader(const std::string& datafileA30) {
  return " " + TITLE + "\r\n" + " " + RULE + "\r\n" + "\r\n" + " Datafile: " + datafileA30 +
         "\r\n" + " " + TIME_MASK + "\r\n" + "\r\n";
}

/// The header on the console, after the blank line that ends the dialogue.
std::string screenHeader(const std::string& datafileA30) {
  return "\n" + TITLE + "\n" + RULE + "\n" + "\nDatafile: " + datafileA30 + "\n" + TIME_MASK + "\n";
}

// The text must not be longer than length: the subtraction is unsigned and would wrap to a huge
// count. For "SEEDS.DAT" and 30 it adds 21 blanks.
std::string padded(const std::string& text, std::size_t length) {
  return text + std::string(length - text.size(), ' ');
}

// What one start leaves behind. The run owns the open data file, so that file stays open as long
// as the Outcome lives.
struct Outcome {
  // Keeps its default values when startWithDialogue itself raises the fault, as the assignment is
  // then never reached.
  StartedRun run;
  std::string screen;
  std::string errors;
  // The lines of the fault raised, or empty when the start succeeded.
  std::vector<std::string> fault;
};

// The current directory belongs to the whole process, so these tests must not run side by side in
// threads of one process.
class Dialogue : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the move, because TearDown has to go back there.
    oldDirectory_ = fs::current_path();
    directory_ = newScratchDirectory("kvalo-dialogue");
    fs::current_path(directory_);
  }
  void TearDown() override {
    // Leave the directory before removing it: Windows does not delete a directory that is current.
    fs::current_path(oldDirectory_);
    fs::remove_all(directory_);
  }

  static void makeFile(const std::string& name, const std::string& content) {
    // The temporary stream closes at the end of the statement, so the content is in the file
    // before start() looks for it.
    std::ofstream(name, std::ios::binary) << content;
  }

  // The replies are the typed lines, each ended by "\n", in the order data file, output file,
  // level. A Fault is turned into data for the test to compare; any other exception goes on to
  // GoogleTest and fails the test.
  static Outcome start(const std::string& replies) {
    std::ostringstream out;
    std::ostringstream err;
    Outcome outcome;
    {
      // The console lives in an inner block, so that it is gone, with anything its destructor may
      // write, before the two texts are read.
      Console console(out, err);
      std::istringstream in(replies);
      Keyboard keyboard(in);
      try {
        outcome.run = startWithDialogue(console, keyboard);
        beginReportsAlone(outcome.run, console);
        // Null when the reports go to the screen. Closing inside the try also catches a fault
        // raised by the close, and lets the tests read the finished file.
        if (outcome.run.outputFile) outcome.run.outputFile->close();
      } catch (const Fault& fault) {
        outcome.fault = fault.lines;
      }
    }
    outcome.screen = masked(out.str());
    outcome.errors = err.str();
    return outcome;
  }

 private:
  fs::path oldDirectory_;
  fs::path directory_;
};

TEST_F(Dialogue, DefaultsFindNameDotDatAndWriteTheHeader) {
  makeFile("seeds.dat", SEEDS);
  // A name without extension, then two empty replies that take the default output file and the
  // default level.
  const Outcome outcome = start("seeds\n\n\n");
  ASSERT_EQ(outcome.fault, std::vector<std::string>{});
  // The last "\n" is the blank line beginReports writes to the screen to end the dialogue; the
  // header itself goes to the file.
  EXPECT_EQ(outcome.screen, BANNER + DATA_PROMPT + outputPrompt("SEEDS") + LEVEL_PROMPT + "\n");
  EXPECT_EQ(outcome.errors, "");
  const RunSettings& settings = outcome.run.settings;
  EXPECT_FALSE(settings.reportToScreen);
  EXPECT_EQ(settings.confidencePercent, 95.0);
  EXPECT_EQ(settings.estimationMode, EstimationMode::SeedProportion);
  EXPECT_EQ(settings.outputFileName, padded("SEEDS.OUT", 60));
  // The extension shown is .DAT although seeds.dat was opened: findDataFile keeps the shown name
  // apart from the path.
  EXPECT_EQ(outcome.run.dataFileName, padded("SEEDS.DAT", 60));
  // The file found; a file system that ignores case finds it as seeds.DAT.
  EXPECT_TRUE(fs::equivalent(outcome.run.dataFilePath, "seeds.dat")) << outcome.run.dataFilePath;
  EXPECT_EQ(outcome.run.reportPath, "seeds.OUT");
  // The output file bears the stem as typed; the data file is read from its start.
  EXPECT_EQ(masked(contentOf("seeds.OUT")), fileHeader(padded("SEEDS.DAT", 30)));
  ASSERT_TRUE(outcome.run.dataFile);
  std::string label;
  // Reading the label here proves that the start consumed nothing of the data.
  std::getline(*outcome.run.dataFile, label);
  EXPECT_EQ(label, "Seeds lot 7");
}

TEST_F(Dialogue, NamesTakeTheirExtensions) {
  const struct {
    const char* dataReply;
    const char* dataFile;  // created, under the name the reply must open
    const char* shownStem;
    const char* outputReply;
    const char* outputFileName;
    const char* outputPath;
  } cases[] = {
      {"run1.txt", "run1.txt", "RUN1", "", "RUN1.OUT", "run1.OUT"},  // no .DAT added
      {"Seeds", "Seeds.DAT", "SEEDS", "results", "RESULTS.OUT", "results.OUT"},
      {"seeds.dat", "seeds.dat", "SEEDS", "results.lst", "RESULTS.LST", "results.lst"},
      // The dot of a folder is no extension: .DAT is added, and the default
      // report stands beside the data file.
      {"v1.2/data", "v1.2/data.dat", "V1.2/DATA", "", "V1.2/DATA.OUT", "v1.2/data.OUT"},
      {"v1.2/data.txt", "v1.2/data.txt", "V1.2/DATA", "v1.2/../plain", "V1.2/../PLAIN.OUT",
       "v1.2/../plain.OUT"},
      // Names are bytes: only a-z are shown in upper case.
      {"données", "données.dat", "DONNéES", "", "DONNéES.OUT", "données.OUT"},
  };
  // Needed by the last path too: "v1.2/../plain.OUT" resolves only while the folder v1.2 exists.
  fs::create_directory("v1.2");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dataReply);
    makeFile(c.dataFile, SEEDS);
    {
      const Outcome outcome = start(std::string(c.dataReply) + "\n" + c.outputReply + "\n95\n");
      ASSERT_EQ(outcome.fault, std::vector<std::string>{});
      EXPECT_EQ(outcome.screen,
                BANNER + DATA_PROMPT + outputPrompt(c.shownStem) + LEVEL_PROMPT + "\n");
      EXPECT_EQ(outcome.run.settings.outputFileName, padded(c.outputFileName, 60));
      EXPECT_TRUE(fs::is_regular_file(c.outputPath));
    }  // closes the data file, which Windows deletes only when closed
    // Both files go before the next case, which could otherwise find a leftover: where letter case
    // is ignored, Seeds.DAT and seeds.dat are one file.
    fs::remove(c.dataFile);
    fs::remove(c.outputPath);
  }
}

TEST_F(Dialogue, AsksAgainUntilTheDataFileExists) {
  makeFile("seeds.dat", SEEDS);
  // The reply "folder" leads to this name, which exists but is not a regular file.
  fs::create_directory("folder.DAT");
  makeFile("locked.DAT", SEEDS);
  // Comes after the content is written, since the file cannot be opened for writing from here on.
  fs::permissions("locked.DAT", fs::perms::none);
  // Root reads any file: the unreadable case is then left out.
  const bool lockedIsUnreadable = access("locked.DAT", R_OK) != 0;
  const std::string locked = lockedIsUnreadable ? "locked\n" : "";
  // The reply and its expected answer are left out together, so that replies and prompts stay in
  // step.
  const std::string lockedAnswer = lockedIsUnreadable ? DATA_PROMPT + MUST_EXIST : "";
  // Two replies without a name, then missing, folder and perhaps locked, each refused, and at last
  // seeds: five data prompts in all, or six with locked.
  const Outcome outcome = start("\n   \nmissing\nfolder\n" + locked + "seeds\n\n\n");
  ASSERT_EQ(outcome.fault, std::vector<std::string>{});
  EXPECT_EQ(outcome.screen, BANNER + DATA_PROMPT + DATA_PROMPT +  // empty replies: no message
                                DATA_PROMPT + MUST_EXIST +        // missing.DAT
                                DATA_PROMPT + MUST_EXIST +        // a directory
                                lockedAnswer + DATA_PROMPT + outputPrompt("SEEDS") + LEVEL_PROMPT +
                                "\n");
  fs::permissions("locked.DAT", fs::perms::owner_all);  // a read-only file stays on Windows
}

TEST_F(Dialogue, AsteriskSendsTheReportsToTheScreen) {
  makeFile("seeds.dat", SEEDS);
  // The second reply shows that text after a leading asterisk does not turn it into a file name.
  for (const char* reply : {"*", "*x"}) {
    SCOPED_TRACE(reply);
    const Outcome outcome = start(std::string("seeds\n") + reply + "\n\n");
    ASSERT_EQ(outcome.fault, std::vector<std::string>{});
    EXPECT_EQ(outcome.screen, BANNER + DATA_PROMPT + outputPrompt("SEEDS") + LEVEL_PROMPT + "\n" +
                                  screenHeader(padded("SEEDS.DAT", 30)));
    EXPECT_TRUE(outcome.run.settings.reportToScreen);
    EXPECT_FALSE(outcome.run.outputFile);
  }
  // The one entry left is seeds.dat, so no report was written under whatever name, "*x.OUT"
  // included.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

// The sign of the reply picks the mode and the rest gives the level. A well-formed number outside
// the range, 1e999 among them, gets the range fault; text that is not wholly a number gets the
// other one.
TEST_F(Dialogue, LevelReplies) {
  makeFile("seeds.dat", SEEDS);
  const std::vector<std::string> RANGE = {" *** FAULT ***",
                                          " Confidence level must lie be > 0 and < 100"};
  const std::vector<std::string> NOT_A_NUMBER = {
      " *** FAULT - the confidence level must be a number ***"};
  const std::vector<std::string> NONE;
  const struct {
    const char* reply;
    // The level and the mode are compared only where no fault is expected; in the other rows they
    // are fillers.
    double level;
    EstimationMode mode;
    std::vector<std::string> fault;
  } cases[] = {
      {"", 95.0, EstimationMode::SeedProportion, NONE},
      {"99", 99.0, EstimationMode::SeedProportion, NONE},
      {"-95", 95.0, EstimationMode::Density, NONE},  // a negative level selects Density
      {"  9.5E1 ", 95.0, EstimationMode::SeedProportion, NONE},
      {"+.5", 0.5, EstimationMode::SeedProportion, NONE},
      {"-99.9e0", 99.9, EstimationMode::Density, NONE},
      {"0", 0, EstimationMode::SeedProportion, RANGE},
      {"-0", 0, EstimationMode::SeedProportion, RANGE},
      {"100", 0, EstimationMode::SeedProportion, RANGE},
      {"-100", 0, EstimationMode::SeedProportion, RANGE},
      {"150", 0, EstimationMode::SeedProportion, RANGE},
      {"1e999", 0, EstimationMode::SeedProportion, RANGE},
      {"abc", 0, EstimationMode::SeedProportion, NOT_A_NUMBER},
      {"nan", 0, EstimationMode::SeedProportion, NOT_A_NUMBER},
      {"inf", 0, EstimationMode::SeedProportion, NOT_A_NUMBER},
      {"95 %", 0, EstimationMode::SeedProportion, NOT_A_NUMBER},
      {"9 5", 0, EstimationMode::SeedProportion, NOT_A_NUMBER},
      {"1e", 0, EstimationMode::SeedProportion, NOT_A_NUMBER},
      {".", 0, EstimationMode::SeedProportion, NOT_A_NUMBER},
      {"0x10", 0, EstimationMode::SeedProportion, NOT_A_NUMBER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    const Outcome outcome = start(std::string("seeds\n\n") + c.reply + "\n");
    EXPECT_EQ(outcome.fault, c.fault);
    if (!c.fault.empty()) {
      // The fault comes before the output file is created.
      EXPECT_FALSE(fs::exists("seeds.OUT"));
      EXPECT_EQ(outcome.screen, BANNER + DATA_PROMPT + outputPrompt("SEEDS") + LEVEL_PROMPT);
      continue;
    }
    // An exact comparison: the reply "-99.9e0" must be read as the same double as the literal
    // 99.9.
    EXPECT_EQ(outcome.run.settings.confidencePercent, c.level);
    EXPECT_EQ(outcome.run.settings.estimationMode, c.mode);
    // Without this, the report of a good level would make the exists check fail in the fault rows
    // that follow.
    fs::remove("seeds.OUT");
  }
}

// Reaches the data file by its own name, a symbolic link, a hard link and another spelling of the
// path. Comparing the names as text would catch only the first.
TEST_F(Dialogue, OutputFileMustNotBeTheDataFile) {
  makeFile("seeds.dat", SEEDS);
  // The name "alias" opens alias.OUT; Wine has no symbolic links.
  const bool aliased = symbolicLinkMade("seeds.dat", "alias.OUT");
  fs::create_hard_link("seeds.dat", "linked.out");
  for (const char* reply : {"seeds.dat", "alias", "linked.out", "./seeds.dat"}) {
    SCOPED_TRACE(reply);
    // With no link there, alias.OUT would be a new file and a valid output, so no fault could be
    // expected.
    if (!aliased && std::string(reply) == "alias") continue;
    const Outcome outcome = start(std::string("seeds\n") + reply + "\n\n");
    EXPECT_EQ(outcome.fault, MUST_DIFFER);
    // The fault must come before the output is opened for writing, which would empty the data.
    EXPECT_EQ(contentOf("seeds.dat"), SEEDS);
  }
}

TEST_F(Dialogue, NamesLongerThan60AreOpenedInFullAndShownCut) {
  // Opening the names cut to 60 would read the file "ccc...c" (60 c's) and
  // write over it with the report.
  const std::string cut(60, 'c');
  // 70 characters, so that the cut at 60 falls inside the stem and takes the extension with it.
  const std::string stem = cut + "0123456789";
  makeFile(cut, "not the data\n");
  makeFile(stem + ".dat", SEEDS);
  const Outcome outcome = start(stem + "\n\n\n");
  ASSERT_EQ(outcome.fault, std::vector<std::string>{});
  EXPECT_EQ(outcome.screen,
            BANNER + DATA_PROMPT + outputPrompt(std::string(40, 'C')) + LEVEL_PROMPT + "\n");
  EXPECT_EQ(outcome.run.dataFileName, std::string(60, 'C'));
  // Both shown names are now the same 60 letters although the files differ, so shown names cannot
  // serve to tell whether two files are one.
  EXPECT_EQ(outcome.run.settings.outputFileName, std::string(60, 'C'));
  // The decoy must be neither read as data nor written as the report.
  EXPECT_EQ(contentOf(cut), "not the data\n");
  EXPECT_EQ(masked(contentOf(stem + ".OUT")), fileHeader(std::string(30, 'C')));
}

// The replies run out at the first data prompt, at the repeated one, at the output prompt and at
// the level prompt. The screen must end with the prompt left waiting, without the blank line that
// closes a finished dialogue.
TEST_F(Dialogue, EndOfInputAtEveryPrompt) {
  makeFile("seeds.dat", SEEDS);
  const std::vector<std::string> END = {" *** FAULT - end of input while waiting for a reply ***"};
  const struct {
    const char* replies;
    std::string screen;
  } cases[] = {
      {"", BANNER + DATA_PROMPT},
      {"missing\n", BANNER + DATA_PROMPT + MUST_EXIST + DATA_PROMPT},
      {"seeds\n", BANNER + DATA_PROMPT + outputPrompt("SEEDS")},
      {"seeds\n\n", BANNER + DATA_PROMPT + outputPrompt("SEEDS") + LEVEL_PROMPT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.replies);
    const Outcome outcome = start(c.replies);
    EXPECT_EQ(outcome.fault, END);
    EXPECT_EQ(outcome.screen, c.screen);
    EXPECT_FALSE(fs::exists("seeds.OUT"));
  }
}

TEST_F(Dialogue, LongStemIsCutInThePromptAndTheHeader) {
  // 45 characters of stem: the prompt shows 40 with nothing closed up, the
  // header 30 of the name, and the default output name keeps the whole stem.
  const std::string stem = "a_very_long_name_of_a_data_file_for_lot_seven";
  // Guards the counts below, which hold for a stem of exactly 45 characters.
  ASSERT_EQ(stem.size(), 45u);
  const std::string shownStem = "A_VERY_LONG_NAME_OF_A_DATA_FILE_FOR_LOT_SEVEN";
  makeFile(stem + ".dat", SEEDS);
  const Outcome outcome = start(stem + "\n\n\n");
  ASSERT_EQ(outcome.fault, std::vector<std::string>{});
  EXPECT_EQ(outcome.screen,
            BANNER + DATA_PROMPT + outputPrompt(shownStem.substr(0, 40)) + LEVEL_PROMPT + "\n");
  // 45 characters of stem and 4 of extension fit in the 60, and 11 blanks fill the rest.
  EXPECT_EQ(outcome.run.settings.outputFileName, padded(shownStem + ".OUT", 60));
  EXPECT_EQ(masked(contentOf(stem + ".OUT")), fileHeader(shownStem.substr(0, 30)));
}

// One character under the 40 the prompt can show: .OUT must follow the stem directly, with no
// blank to fill the gap. The header still cuts the name to 30.
TEST_F(Dialogue, StemOf39IsClosedUpToTheExtension) {
  const std::string stem(39, 'b');
  makeFile(stem + ".dat", SEEDS);
  const Outcome outcome = start(stem + "\n*\n\n");
  ASSERT_EQ(outcome.fault, std::vector<std::string>{});
  EXPECT_EQ(outcome.screen, BANNER + DATA_PROMPT + outputPrompt(std::string(39, 'B')) +
                                LEVEL_PROMPT + "\n" + screenHeader(std::string(30, 'B')));
}

// Covers both branches of the two-digit year: 1994 gives 94 by taking off 1900, while 2000 and
// 2026 give 00 and 26 by taking off 2000.
TEST(HeaderTime, ShowsTheDayFirst) {
  const struct {
    int year, month, day, hour, minute;
    const char* expected;
  } cases[] = {
      {1994, 12, 21, 14, 5, " Time: 14:05 on 21/12/94"},
      {2026, 1, 5, 9, 7, " Time: 09:07 on 05/01/26"},  // two digits each
      {2000, 2, 29, 0, 0, " Time: 00:00 on 29/02/00"},
  };
  for (const auto& c : cases) {
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so December 1994 is stored as 94 and 11.
    local.tm_year = c.year - 1900;
    local.tm_mon = c.month - 1;
    local.tm_mday = c.day;
    local.tm_hour = c.hour;
    local.tm_min = c.minute;
    EXPECT_EQ(headerTimeLine(local), c.expected);
  }
}

}  // namespace
}  // namespace kvalo
