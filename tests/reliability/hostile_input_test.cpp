// Hostile input, end to end: whatever the data file, the files around it or
// the keyboard do, a run either completes (exit 0, a complete report) or stops
// with a "*** FAULT" text on standard error (exit 1), and what it had already
// written stays as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_testing.h"
#include "harness/harness.h"
#include "reliability/report_checks.h"

namespace kvalo::reliability {
namespace {

namespace fs = std::filesystem;
using harness::InputEnd;
using harness::Outcome;
using harness::runningAsRoot;
using harness::Sandbox;

using namespace std::string_literals;

// The replies answer three prompts in order: data file, output file, confidence level. "*" sends
// the reports to the screen, and a negative level asks for densities instead of proportions.
const std::string REPLIES_TO_FILE = "D.DAT\nR.OUT\n95\n";
const std::string REPLIES_TO_SCREEN = "D.DAT\n*\n-95\n";
// The lines are the label, the number of distinct sample sizes, the sizes, the positives at each
// size, the samples tested at each size, and the end marker. Here 1 of 5 samples is positive at
// size 1 and 4 of 5 at size 10.
const std::string WELL_FORMED = "Lot 1\n2\n1 10\n1 4\n5 5\n:\n";
const std::string END_OF_INPUT = "*** FAULT - end of input while waiting for a reply ***";

std::string repeated(const std::string& text, int times) {
  std::string all;
  all.reserve(text.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// The first size has 1 positive of 5 and the second i % 6 of 10, so a set has 1 to 6 positives
// among 15 samples: never none and never all.
std::string manyDataSets(int count) {
  std::string all;
  for (int i = 1; i <= count; ++i)
    all += "Set " + std::to_string(i) + "\n2\n1 10\n1 " + std::to_string(i % 6) + "\n5 10\n:\n";
  return all;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The outcome the run must have: completed when `fault` is empty, else the
// fault whose console text (its lines joined by line ends, control columns
// left out) stands on standard error. `shown` must appear in the report or,
// for a fault, on standard error.
struct DataCase {
  const char* name;
  std::string data;
  std::string fault;
  // An empty text is contained in any other, so a case that leaves this empty asks for nothing
  // more.
  std::string shown;
  // The default is a control byte, not an empty string: an empty string would be found in every
  // report and fail the check.
  std::string notShown = "\x01";  // a text the report must not hold
  bool fieldsFit = true;          // false: a value may be too wide for its field
};

// For a run to a file, report is the content of R.OUT, which reads as empty if the file was never
// made. For a run to the screen it is all of standard output, prompts included.
void expectOutcome(const DataCase& c, const Outcome& outcome, const std::string& report) {
  if (c.fault.empty()) {
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_FALSE(contains(outcome.err, "*** FAULT")) << outcome.err;
    EXPECT_TRUE(endsWithSummary(report)) << "the report is complete";
    EXPECT_TRUE(contains(report, c.shown)) << "the report shows " << c.shown;
    EXPECT_FALSE(contains(report, c.notShown)) << "the report shows " << c.notShown;
  } else {
    EXPECT_EQ(outcome.status, 1);
    // The line ends on both sides make the fault stand on lines of its own, so a longer message
    // that merely contains it does not pass.
    EXPECT_TRUE(contains(outcome.err, "\n" + c.fault + "\n")) << outcome.err;
    EXPECT_TRUE(contains(outcome.err, c.shown)) << outcome.err;
    EXPECT_FALSE(contains(report, "S U M M A R Y")) << "no summary after a fault";
  }
  // This holds after a fault too: whatever part of the report was written must be free of such
  // numbers.
  EXPECT_FALSE(showsNonFiniteNumber(report, c.fieldsFit))
      << "a number printed from NaN or infinity";
}

// Runs each case in proportions to a file and in densities to the screen.
void expectOutcomes(const std::vector<DataCase>& cases) {
  for (const DataCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The sandbox is new for each case, so no R.OUT from an earlier case can be mistaken for this
    // one's. Both runs below share it, as the second writes no file.
    Sandbox box;
    box.write("D.DAT", c.data);
    {
      SCOPED_TRACE("proportions, to a file");
      const Outcome outcome = box.run(REPLIES_TO_FILE);
      expectOutcome(c, outcome, box.read("R.OUT"));
      // Standard output is apart from the report only in this run, so the closing message is
      // looked for here.
      if (c.fault.empty()) {
        EXPECT_TRUE(contains(outcome.out, "Program completed, output has been sent to file"));
      }
    }
    {
      SCOPED_TRACE("densities, to the screen");
      const Outcome outcome = box.run(REPLIES_TO_SCREEN);
      expectOutcome(c, outcome, outcome.out);
    }
  }
}

TEST(HostileData, StrayBytesAreLabelTextOrFaultyTokens) {
  expectOutcomes({
      {"bytes >= 128 in a label", "Lot\xff\x80 label\n2\n1 10\n1 4\n5 5\n:\n"s, "",
       "Lot\xff\x80 label   "s},
      // A file that holds a NUL byte is no text file, wherever the byte stands.
      {"NUL in a label", "Lot \0 label\n2\n1 10\n1 4\n5 5\n:\n"s,
       "*** FAULT - the data file is not text: line 1 holds a NUL byte ***", ""},
      {"NUL in a sample size", "Lot\n2\n1\0 10\n1 4\n5 5\n:\n"s,
       "*** FAULT - the data file is not text: line 3 holds a NUL byte ***", ""},
      {"NUL after the end marker", WELL_FORMED + "Lot 2\n1\n3\n2\n9\n: \0\n"s,
       "*** FAULT - the data file is not text: line 12 holds a NUL byte ***", ""},
      {"NUL bytes only, as /dev/zero gives", std::string(1'000'000, '\0'),
       "*** FAULT - the data file is not text: line 1 holds a NUL byte ***", ""},
      {"byte >= 128 as a count", "Lot\n\xb2\n1 10\n1 4\n5 5\n:\n",
       "*** FAULT when reading number of distinct sample sizes ***",
       "Expected to find a whole number, but instead found '\xb2'"},
      {"UTF-8 digit as a number positive", "Lot\n2\n1 10\n\xd9\xa1 4\n5 5\n:\n",
       "*** FAULT when reading number of positive samples ***", "found '\xd9\xa1'"},
  });
}

TEST(HostileData, HugeLinesAndFiles) {
  const std::string tenMegabytes(10'000'000, 'x');
  // The label case wants 79 letters present and 80 absent, which pins the cut exactly. In the
  // value line the numbers and the marker end long before column 300, so the filler after them
  // does no harm, while the endless count runs across that column and is refused. In the file of
  // ":" lines the first is taken as a label and the second is met where the count should be.
  expectOutcomes({
      {"10 MB label line, cut to 79", std::string(10'000'000, 'L') + "\n" + "2 1 10 1 4 5 5 :\n",
       "", std::string(79, 'L'), std::string(80, 'L')},
      {"10 MB value line, read to column 300", "Lot\n2 1 10 1 4 5 5 : " + tenMegabytes + "\n", "",
       "Lot"},
      {"10 MB token as the count", "Lot\n" + std::string(10'000'000, '1') + "\n",
       "*** FAULT when reading number of distinct sample sizes ***",
       "Line 2 holds a value that crosses column 300, the last column read"},
      {"only \":\" lines", repeated(":\n", 100'000),
       "*** FAULT when reading number of distinct sample sizes ***",
       "Dataset: :" + std::string(64, ' ') + "\n\nFound end of data marker ':'"},
  });
}

TEST(HostileData, OneHundredThousandDataSets) {
  // The screen run gets no key presses, so its pauses all meet an input that has ended and must
  // not stop it. "Set 99999" shows that the run got to the far end of the file.
  expectOutcomes({{"100,000 data sets", manyDataSets(100'000), "", "Set 99999"}});
}

TEST(HostileData, ExtremeValuesCompleteOrEndInTheirExactFault) {
  // Initialisation goes by position, so a case that sets fieldsFit to false must first repeat the
  // default "\x01" of notShown. 2147483647 is the largest 32-bit signed integer. The size 1e-310
  // is still a nonzero double, but a limit of the order of 1 / size would be near 1e310, above the
  // largest double of about 1.8e308.
  expectOutcomes({
      {"sizes 1e-300 and 1e300 together", "Lot\n2\n1e-300 1e300\n1 1\n2 2\n:\n",
       "*** FAULT - Illegal call to function SCORE2 ***", ""},
      {"size 1e-300", "Tiny\n1\n1e-300\n1\n2\n:\n", "", "Tiny"},
      {"size 1e300, every one of 2147483647 samples positive",
       "Huge\n1\n1e300\n2147483647\n2147483647\n:\n", "", "Huge", "\x01", false},
      {"2147483647 samples, one positive", "Many\n1\n1\n1\n2147483647\n:\n", "", "Many"},
      {"2147483647 samples: the limits cannot meet their tolerance",
       "Many\n1\n1\n1000000000\n2147483647\n:\n",
       "*** FAULT - iterative procedure for finding confidence limits for\n"
       "            log(lambda) has not converged ***",
       ""},
      {"the estimate oscillates to the iteration limit",
       "Osc\n2\n0.0001 0.0006\n442659779 30295\n1274577225 652191081\n:\n",
       "*** FAULT - iterative procedure for finding mle of\n"
       "            log(lambda) has not converged ***",
       ""},
      {"no positives and a size beyond the range of the upper limit", "Zero\n1\n1e-310\n0\n1\n:\n",
       "*** FAULT - upper confidence limit too large to be represented ***", ""},
      {"every sample positive at sizes far below the legal range: an exact fit",
       "Every\n2\n1e-18 1e-18\n"
       "2000000000 2000000000\n2000000000 2000000000\n:\n",
       "", "( 1 df; P = 1.000)", "\x01", false},
      {"a limit search runs out of range", "Far\n2\n500 0.001\n1 0\n1 8\n:\n",
       "*** FAULT - Illegal call to function DEV ***", ""},
  });
}

// A fault in a later data set leaves the reports before it exactly as a run
// without that data set writes them, up to its summary.
TEST(HostileData, AFaultKeepsWhatWasWrittenBeforeIt) {
  // The two good sets are run alone first, as the reference, and then again with the faulty set
  // appended.
  const std::string first = "Lot 1\n2\n1 10\n1 4\n5 5\n:\nLot 2\n1\n3\n2\n9\n:\n";
  const std::string faulty = "Lot 3\n2\n1e-300 1e300\n1 1\n2 2\n:\n";
  Sandbox box;
  box.write("D.DAT", first);
  box.run(REPLIES_TO_FILE);
  const std::string clean = box.read("R.OUT");
  const Outcome screenClean = box.run(REPLIES_TO_SCREEN);
  box.write("D.DAT", first + faulty);
  // This run writes to the same R.OUT, so the reference had to be read before it. If the file were
  // not replaced, the old summary would still be in it and the comparison below would fail.
  ASSERT_EQ(box.run(REPLIES_TO_FILE).status, 1);
  const std::string kept = box.read("R.OUT");
  const Outcome screenFaulty = box.run(REPLIES_TO_SCREEN);
  ASSERT_EQ(screenFaulty.status, 1);

  // The header's clock time may differ between the runs.
  auto fromFirstReport = [](const std::string& text) { return text.substr(text.find("Lot 1")); };
  const std::string summary = "\r\n\r\n        S U M M A R Y";
  // Without the summary, find would return npos and the cut below would keep the whole text, so
  // the test stops here.
  ASSERT_TRUE(contains(clean, summary));
  // The cut falls before the line ends that open the summary, so the kept file must stop right
  // after the last good report.
  EXPECT_EQ(fromFirstReport(kept), fromFirstReport(clean.substr(0, clean.find(summary))));
  EXPECT_TRUE(kept.ends_with("\r\n")) << "the last line written is whole";

  // On the screen, the reports before the pause that precedes the faulty data set.
  const std::string pause = "Press any key to continue";
  // With two data sets the last pause is the one before the summary. In the faulty run the pause
  // before the third set stands in its place, and more text may follow it, hence starts_with and
  // not equality.
  const std::string beforeSummary = screenClean.out.substr(0, screenClean.out.rfind(pause));
  EXPECT_TRUE(fromFirstReport(screenFaulty.out).starts_with(fromFirstReport(beforeSummary)));
}

// What the run must do when the files it is given are not what they seem.
enum class Needs {
  Nothing,
  NonRoot,        // a permission that root does not feel
  SymbolicLinks,  // which Wine does not make
  FullDevice,     // /dev/full, and a symbolic link to it
};

// Finds out by trying, not by asking for the platform: links are tested by making one in a sandbox
// that is removed on return.
bool available(Needs needs) {
  const Sandbox probe;
  switch (needs) {
    case Needs::NonRoot:
      return !runningAsRoot();
    case Needs::FullDevice:
      if (!fs::exists("/dev/full")) return false;
      // The full-device cases reach the device through a link, so they need both.
      [[fallthrough]];
    case Needs::SymbolicLinks:
      // The target does not exist and need not: a symbolic link may point to nothing.
      return symbolicLinkMade("target", probe.path("link"));
    case Needs::Nothing:
      break;
  }
  return true;
}

struct FileCase {
  const char* name;
  Needs needs;
  // A plain function pointer, so the lambdas in the table cannot capture and get the sandbox as an
  // argument. Null means that D.DAT alone is enough.
  void (*prepare)(const Sandbox& box);  // on top of the well-formed D.DAT
  std::string replies;
  std::string fault;
};

TEST(HostileFiles, EachEndsInAClearFaultAndHarmsNoFile) {
  // In the first two cases the data file's name is the only reply, so the run ends waiting for
  // another. The two link cases give the data file a second name, which a comparison of the names
  // alone would not notice.
  const FileCase cases[] = {
      {"data file is a directory", Needs::Nothing,
       [](const Sandbox& box) { fs::create_directory(box.path("DIR.DAT")); }, "DIR.DAT\n",
       END_OF_INPUT},
      {"data file unreadable", Needs::NonRoot,
       [](const Sandbox& box) { fs::permissions(box.path("D.DAT"), fs::perms::none); }, "D.DAT\n",
       END_OF_INPUT},
      {"output file in a directory that does not exist", Needs::Nothing, nullptr,
       "D.DAT\nNODIR/R.OUT\n95\n", "*** FAULT - cannot write the output file NODIR/R.OUT ***"},
      {"output file read-only", Needs::NonRoot,
       [](const Sandbox& box) {
         // The text must be written before the file becomes read-only. It is also the mark by
         // which the check after the run knows that the file was left alone.
         box.write("R.OUT", "kept");
         fs::permissions(box.path("R.OUT"), fs::perms::owner_read);
       },
       REPLIES_TO_FILE, "*** FAULT - cannot write the output file R.OUT ***"},
      {"output file on a full device", Needs::FullDevice,
       [](const Sandbox& box) { fs::create_symlink("/dev/full", box.path("FULL.OUT")); },
       "D.DAT\nFULL.OUT\n95\n", "*** FAULT - cannot write the output file FULL.OUT ***"},
      {"output file named as the data file", Needs::Nothing, nullptr, "D.DAT\nD.DAT\n95\n",
       "*** FAULT - output file must differ from the data file ***"},
      {"output file a link to the data file", Needs::SymbolicLinks,
       [](const Sandbox& box) { fs::create_symlink("D.DAT", box.path("L.OUT")); },
       "D.DAT\nL.OUT\n95\n", "*** FAULT - output file must differ from the data file ***"},
      {"output file a hard link to the data file", Needs::Nothing,
       [](const Sandbox& box) { fs::create_hard_link(box.path("D.DAT"), box.path("H.OUT")); },
       "D.DAT\nH.OUT\n95\n", "*** FAULT - output file must differ from the data file ***"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A case the system cannot stage is passed over without a message, and the others still run.
    if (!available(c.needs)) continue;
    Sandbox box;
    box.write("D.DAT", WELL_FORMED);
    if (c.prepare) c.prepare(box);
    const Outcome outcome = box.run(c.replies);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(contains(outcome.err, "\n" + c.fault + "\n")) << outcome.err;
    // The unreadable case took away all rights. Without this, read would return an empty string
    // and the untouched file would look damaged.
    fs::permissions(box.path("D.DAT"), fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(box.read("D.DAT"), WELL_FORMED) << "the data file is untouched";
    // R.OUT may be missing, or hold the "kept" of the read-only case; any other content means that
    // a report was begun.
    EXPECT_FALSE(fs::exists(box.path("R.OUT")) && box.read("R.OUT") != "kept")
        << "no report was written";
  }
  if (!available(Needs::FullDevice)) return;
  Sandbox box;
  box.write("D.DAT", WELL_FORMED);
  fs::create_symlink("/dev/full", box.path("FULL.OUT"));
  box.run("D.DAT\nFULL.OUT\n95\n");
  // is_symlink looks at the link itself and does not follow it, so this fails if the run deletes
  // the output file after the fault or puts a regular file in its place.
  EXPECT_TRUE(fs::is_symlink(box.path("FULL.OUT"))) << "the link to the device stays a link";
}

TEST(HostileFiles, AFullScreenIsAFault) {
  // The first replies send the reports to the full device. With the second the reports go to R.OUT
  // and only the dialogue goes there, and that must end in a fault as well.
  for (const char* replies : {"D.DAT\n*\n95\n", "D.DAT\nR.OUT\n95\n"}) {
    SCOPED_TRACE(replies);
    Sandbox box;
    box.write("D.DAT", WELL_FORMED);
    // Standard output goes to the device, where writes fail for lack of space. The step cannot
    // wait for a prompt it will never see, so its awaited text is empty.
    const Outcome outcome = box.run({{"", nullptr, replies}}, InputEnd::Closed, "/dev/full");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(contains(outcome.err, "*** FAULT")) << outcome.err;
  }
}

TEST(HostileFiles, DataFileDeletedBetweenPrompts) {
  const std::string outputPrompt = "Input name of output file";
  const std::string levelPrompt = "Input level for confidence limits";
  {
    SCOPED_TRACE("before it was opened");
    Sandbox box;
    box.write("D.DAT", WELL_FORMED);
    // A step's action runs before its text is typed, so the file is gone before the run gets the
    // output name. That it was there when its own name was typed does not help.
    const Outcome outcome =
        box.run({{"Input name of data file", nullptr, "D.DAT\n"},
                 {outputPrompt, [&box] { fs::remove(box.path("D.DAT")); }, "R.OUT\n"},
                 {levelPrompt, nullptr, "95\n"}});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(contains(outcome.err, "\n*** FAULT - cannot open the data file D.DAT ***\n"))
        << outcome.err;
  }
  {
    SCOPED_TRACE("once it was open: the open file is still read whole");
    Sandbox box;
    box.write("D.DAT", WELL_FORMED);
    // Both names are typed in one step, and the next waits for the level prompt, by which time the
    // data file is open. Whether the removal then succeeds or is refused, the run must complete.
    const Outcome outcome = box.run({{"Input name of data file", nullptr, "D.DAT\nR.OUT\n"},
                                     {levelPrompt,
                                      [&box] {
                                        std::error_code refused;  // Windows keeps an open file
                                        fs::remove(box.path("D.DAT"), refused);
                                      },
                                      "95\n"}});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(endsWithSummary(box.read("R.OUT")));
  }
}

TEST(HostileKeyboard, InputClosedAtEachPromptEndsInAFault) {
  // The input ends in turn at the first prompt, inside the first reply, at the second prompt and
  // at the level prompt.
  for (const char* replies : {"", "D.DAT", "D.DAT\n", "D.DAT\nR.OUT\n"}) {
    SCOPED_TRACE("typed before the end: [" + std::string(replies) + "]");
    Sandbox box;
    box.write("D.DAT", WELL_FORMED);
    const Outcome outcome = box.run(replies);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(contains(outcome.err, "\n" + END_OF_INPUT + "\n")) << outcome.err;
    EXPECT_FALSE(fs::exists(box.path("R.OUT"))) << "no output file before the last reply";
  }
  Sandbox box;
  // The InputEnd argument selects the run that takes steps, and the empty braces are then no steps
  // at all. No data file is needed, since no reply can name one.
  const Outcome neverOpen = box.run({}, InputEnd::NeverOpen);
  EXPECT_EQ(neverOpen.status, 1);
  EXPECT_TRUE(contains(neverOpen.err, "\n" + END_OF_INPUT + "\n")) << neverOpen.err;
}

// With the reports on the screen there are three pauses for three data sets
// (before the second, the third and the summary); input that ends at any of them
// lets the rest of the run go on without waiting.
TEST(HostileKeyboard, InputClosedAtEachPauseStillCompletesTheRun) {
  Sandbox box;
  box.write("D.DAT", WELL_FORMED + "Lot 2\n1\n3\n2\n9\n:\n" + "Lot 3\n1\n3\n0\n9\n:\n");
  // With 0 keys the input ends at the pause before Lot 2, with 1 before Lot 3, with 2 before the
  // summary; 3 keys serve all the pauses. One sandbox does for the four runs because they only
  // read from it.
  for (int keys = 0; keys <= 3; ++keys) {
    SCOPED_TRACE(std::to_string(keys) + " keys pressed");
    const Outcome outcome =
        box.run("D.DAT\n*\n95\n" + std::string(static_cast<std::size_t>(keys), 'k'));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(endsWithSummary(outcome.out));
    for (const char* label : {"Lot 1", "Lot 2", "Lot 3"}) EXPECT_TRUE(contains(outcome.out, label));
  }
}

}  // namespace
}  // namespace kvalo::reliability
