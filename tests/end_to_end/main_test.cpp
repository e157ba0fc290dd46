// The command line of the built program: `kvalo [OPTIONS] DATAFILE` without
// the dialogue, its usage errors, and "-" for the data file and each output.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "harness/harness.h"

namespace {

namespace fs = std::filesystem;
using kvalo::harness::InputEnd;
using kvalo::harness::Sandbox;
using Result = kvalo::harness::Outcome;
using Arguments = std::vector<std::string>;

// Starts the built program with a list of arguments and compares its exit status, its two streams
// and the files it leaves with fixed texts or with those of a second run. The runs take place in
// sandbox directories, often an Examples one that already holds two data files. Where two runs
// must give the same report, the first makes the reference, and masked hides the clock time in
// both before they are compared. Status 0 stands for a completed run, 1 for a fault and 2 for a
// usage error.
const fs::path EXAMPLES = fs::path(KVALO_SOURCE_DIR) / "examples";

/// Runs the built kvalo with the arguments, standard input empty.
Result runKvalo(const Arguments& arguments, const char* stdoutPath = nullptr) {
  // The sandbox is local to the call and holds no data file, so this helper suits runs such as
  // --help and --version, where the caller needs nothing but the returned streams and status.
  const Sandbox sandbox;
  // A null stdoutPath becomes an empty path, with which standard output comes back in the result;
  // a path such as /dev/full takes the output instead.
  return sandbox.run({}, InputEnd::Closed, stdoutPath ? fs::path(stdoutPath) : fs::path(),
                     arguments);
}

/// A sandbox holding the bundled example data files.
struct Examples : Sandbox {
  Examples() {
    // The usage-error test counts on exactly these two files when it checks that nothing was
    // created, so a name added here changes the count it must expect.
    for (const char* name : {"seeds.dat", "dilution.dat"})
      write(name, kvalo::harness::contentOf(EXAMPLES / name));
  }
};

/// A report with the clock time of its header masked.
std::string masked(const std::string& report) {
  // The clock time may differ between two runs, so reports can be compared only after this. "Time:
  // 09:41 on 03/02/25" becomes the fixed text below; a time in any other shape stays as it is and
  // makes the comparison fail.
  static const std::regex TIME("Time: [0-9]{2}:[0-9]{2} on [0-9]{2}/[0-9]{2}/[0-9]{2}");
  return std::regex_replace(report, TIME, "Time: hh:mm on DD/MM/YY");
}

/// A report file's text as the screen shows it: the control column dropped, LF line ends.
std::string asShown(const std::string& report) {
  std::string shown;
  std::size_t start = 0;
  // Takes one line a turn and moves past its two-character end: " Reported\r\n" gives
  // "Reported\n". An empty line has no control character to drop, and without the test for it end
  // - start - 1 would wrap round and copy the rest of the report.
  for (std::size_t end; (end = report.find("\r\n", start)) != std::string::npos; start = end + 2)
    shown += (end > start ? report.substr(start + 1, end - start - 1) : "") + "\n";
  // Only "\r\n" counts as a line end, so a last line without one would be missing from the result;
  // this check makes that a failure instead of a silent loss.
  EXPECT_EQ(start, report.size()) << "text after the last line end";
  return shown;
}

// For runs that must also be silent on standard error. A run that completes with a warning fails
// here, so the warning tests check status and text themselves.
void expectClean(const Result& result) {
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
}

/// A run that stopped before any report, with its status and standard error.
void expectStopped(const Result& result, int status, const std::string& err) {
  // Standard error is compared whole, so one extra line or a missing line end fails as surely as a
  // wrong message.
  EXPECT_EQ(result.status, status);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, err);
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    const Result result = runKvalo({option});
    expectClean(result);
    // A search backwards from position 0 can match only at the very start, so this asks whether
    // the help begins with the usage line.
    EXPECT_EQ(result.out.rfind("Usage: kvalo [OPTIONS] DATAFILE\n", 0), 0u);
    // The leading line break ties an option to the start of its line, and the blank or line break
    // after the name keeps a longer name from matching.
    for (const char* line : {"\n  -o, --output FILE ", "\n  -l, --level PERCENT ",
                             "\n      --density ", "\n      --csv FILE ", "\n      --html FILE ",
                             "\n      --sensitivity SE\n", "\n      --specificity SP\n"})
      EXPECT_NE(result.out.find(line), std::string::npos) << line;
  }
  const Result version = runKvalo({"--version"});
  expectClean(version);
  EXPECT_EQ(version.out, "Kvalo 1.0\n");
}

TEST(CommandLine, EachUsageErrorIsOneLineAndStatus2) {
  // Each row gives the words between "kvalo: " and the line end; the loop below adds that frame
  // and the hint to try --help, which all these errors share.
  const struct {
    Arguments arguments;
    const char* line;
  } cases[] = {
      {{"--bogus", "seeds.dat"}, "unknown option --bogus"},
      {{"-x"}, "unknown option -x"},
      {{"seeds.dat", "-o"}, "--output needs a value"},
      {{"--csv=", "seeds.dat"}, "--csv needs a value"},  // not the next argument as its value
      {{"--html", "", "seeds.dat"}, "--html needs a file name"},
      {{"-l", "ninety", "seeds.dat"}, "--level ninety is not a number"},
      {{"--level=-95", "seeds.dat"},
       "--level -95 is negative: for the density, give --density and a positive level"},
      {{"-l", "0", "seeds.dat"}, "--level 0 is out of range: it must lie above 0 and below 99.95"},
      {{"-l100", "seeds.dat"}, "--level 100 is out of range: it must lie above 0 and below 99.95"},
      // From 99.95 the report's level field shows ****.
      {{"-l", "99.95", "seeds.dat"},
       "--level 99.95 is out of range: it must lie above 0 and below 99.95"},
      // A missing value is never taken from the next option, nor from "--".
      {{"--csv", "--extended", "seeds.dat"},
       "--csv needs a value: --extended is taken for an option (--csv=--extended would be the "
       "value)"},
      {{"-o", "--density", "data"},
       "--output needs a value: --density is taken for an option (--output=--density would be "
       "the value)"},
      {{"-o", "--", "seeds.dat"}, "--output needs a value: -- ends the options"},
      {{"-o", "--", "--csv=", "seeds.dat", "dilution.dat"},
       "--output needs a value: -- ends the options"},
      {{"--html", "-o", "r.out", "seeds.dat"},
       "--html needs a value: -o is taken for an option (--html=-o would be the value)"},
      {{"-o=", "seeds.dat"}, "--output needs a value"},
      // Control characters are shown, never sent to the terminal.
      {{"-l", "95\n", "seeds.dat"}, "--level 95\\n is not a number"},
      {{"--bo\x1b[31mgus", "seeds.dat"}, "unknown option --bo\\x1b[31mgus"},
      {{"-l", "95", "-l", "99", "seeds.dat"}, "--level is given more than once"},
      {{"--density", "--seeds", "seeds.dat"}, "--density excludes --seeds"},
      {{"--density=false", "seeds.dat"}, "--density takes no value"},
      {{"-o", "-", "--csv", "-", "seeds.dat"},
       "standard output takes one output only, not both --output - and --csv -"},
      {{"--csv=-", "--html=-", "seeds.dat"},
       "standard output takes one output only, not both --csv - and --html -"},
      {{"seeds.dat", "dilution.dat"}, "one data file only, not both seeds.dat and dilution.dat"},
      {{""}, "the data file's name is empty"},
      {{"-o", "seeds.out"}, "--output needs a DATAFILE"},
      {{"--density"}, "--density needs a DATAFILE"},
      {{"--csv", "-"}, "--csv - needs a DATAFILE: the questions use standard output"},
      {{"-"}, "data on standard input need -o FILE: there is no name to derive it from"},
      {{"--sensitivity", "high", "seeds.dat"}, "--sensitivity high is not a number"},
      {{"--specificity=0", "seeds.dat"},
       "--specificity 0 is out of range: it must lie above 0 and at most 1"},
      {{"--sensitivity=1.01"},
       "--sensitivity 1.01 is out of range: it must lie above 0 and at most 1"},
      {{"--sensitivity", "0.4", "--specificity", "0.6", "seeds.dat"},
       "--sensitivity 0.4 with --specificity 0.6: SE + SP must exceed 1, or the test cannot tell "
       "the density"},
      {{"--specificity", "0.3", "--sensitivity", "0.5"},
       "--sensitivity 0.5 with --specificity 0.3: SE + SP must exceed 1, or the test cannot tell "
       "the density"},
      {{"--interval", "score,wilson", "seeds.dat"},
       "--interval score,wilson: no method named 'wilson' (give score, skew-score, wald, exact or "
       "jeffreys)"},
      {{"--interval=exact,", "seeds.dat"},
       "--interval exact,: no method named '' (give score, skew-score, wald, exact or jeffreys)"},
      {{"--interval", "Score", "seeds.dat"},
       "--interval Score: no method named 'Score' (give score, skew-score, wald, exact or "
       "jeffreys)"},
      {{"--interval", "score", "--interval", "exact", "seeds.dat"},
       "--interval is given more than once"},
      {{"seeds.dat", "--interval"}, "--interval needs a value"},
      {{"--sensitivity", "0.9", "--interval", "wald,score", "seeds.dat"},
       "--interval score needs a perfect test: with a sensitivity or specificity below 1 only "
       "wald is defined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // A new directory for each row, so that a file created by one mistake cannot upset the count
    // of another.
    const Examples sandbox;
    expectStopped(sandbox.run("", c.arguments), 2,
                  std::string("kvalo: ") + c.line + "\nTry 'kvalo --help'.\n");
    // Nothing is created, not even for an output named before the mistake.
    EXPECT_EQ(std::distance(fs::directory_iterator(sandbox.dir()), fs::directory_iterator()), 2);
  }
}

// The same replies, given as options, give the same report, the header's
// clock time aside; the default names and the .DAT rule are the dialogue's,
// and --extended adds the same lines in both forms.
TEST(CommandLine, ReportEqualsTheDialoguesForTheSameReplies) {
  // Each row states one run twice: as arguments, and as the replies for data file, output file and
  // level. A negative level chooses density in the dialogue, so --density --level=90 answers to
  // -90, and an empty reply takes the default.
  const struct {
    Arguments arguments;
    const char* replies;
    const char* fromArguments;  // the report file each leaves
    const char* fromDialogue;
    Arguments both = {};  // options that work in both forms
  } cases[] = {
      {{"-o", "cli.out", "-l", "95", "seeds.dat"},
       "seeds.dat\ndialogue.out\n95\n",
       "cli.out",
       "dialogue.out"},
      {{"--density", "--level=90", "--output=cli.out", "dilution"},
       "dilution\ndialogue.out\n-90\n",
       "cli.out",
       "dialogue.out"},
      {{"seeds"}, "seeds\n\n\n", "seeds.OUT", "seeds.OUT"},
      {{"-l99.5", "--seeds", "-ocli.lst", "seeds.dat"},
       "seeds.dat\ndialogue.lst\n99.5\n",
       "cli.lst",
       "dialogue.lst"},
      {{"-o", "cli.out", "seeds.dat"},
       "seeds.dat\ndialogue.out\n\n",
       "cli.out",
       "dialogue.out",
       {"--extended"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.replies);
    const Examples sandbox;
    // The dialogue runs first and supplies the reference. Its standard output is not checked,
    // since it carries the questions.
    const Result dialogue = sandbox.run(c.replies, c.both);
    expectClean(dialogue);
    const std::string expected = masked(sandbox.read(c.fromDialogue));
    // An empty reference could be matched by an equally empty second report. The ASSERT ends the
    // whole test here, not just this row.
    ASSERT_NE(expected, "");
    // The rarity line must be there exactly when the row passes --extended, the one option used in
    // both; otherwise two reports that both lacked it would still agree.
    EXPECT_EQ(expected.find("Rarity index") != std::string::npos, !c.both.empty());
    // In the row with default names both forms write seeds.OUT. Were the dialogue's file left in
    // place, a command-line run that wrote nothing would be compared with it and pass.
    fs::remove(sandbox.path(c.fromDialogue));
    // The shared options go in front of the row's own arguments, which are appended unchanged.
    Arguments arguments = c.both;
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Result result = sandbox.run("", arguments);
    expectClean(result);
    EXPECT_EQ(result.out, "") << "no banner, no completion message";
    EXPECT_EQ(masked(sandbox.read(c.fromArguments)), expected);
  }
}

TEST(CommandLine, DashReadsTheDataFromStandardInput) {
  const Examples sandbox;
  // The reference run reads the same data by name, so any difference below comes from reading it
  // through standard input.
  expectClean(sandbox.run("", {"-o", "named.out", "seeds.dat"}));
  const Result result =
      sandbox.run(kvalo::harness::contentOf(EXAMPLES / "seeds.dat"), {"-o", "piped.out", "-"});
  expectClean(result);
  EXPECT_EQ(result.out, "");
  // Only the header's name of the data file differs.
  const std::regex DATAFILE("Datafile: [^\r]*");
  // The pattern stops before the carriage return, so the line ends are still compared. The
  // replacement also swallows the padding after the name, which would differ with the name's
  // length.
  EXPECT_EQ(std::regex_replace(masked(sandbox.read("piped.out")), DATAFILE, "Datafile: -"),
            std::regex_replace(masked(sandbox.read("named.out")), DATAFILE, "Datafile: -"));
  // The name of piped data is "-", padded with 29 blanks to a field of 30 characters. The blank
  // before "Datafile" is the control column of a report file.
  EXPECT_NE(sandbox.read("piped.out").find("\r\n Datafile: -" + std::string(29, ' ') + "\r\n"),
            std::string::npos);
}

TEST(CommandLine, DashSendsTheReportsToStandardOutputWithoutPauses) {
  const Examples sandbox;
  // The report written to a file is the reference; asShown turns it into the form that standard
  // output should carry.
  expectClean(sandbox.run("", {"-o", "seeds.out", "seeds.dat"}));
  // Keys waiting on standard input must not be taken for pauses.
  const Result result = sandbox.run("\n\n\n\n\n\n\n\n", {"-o", "-", "seeds.dat"});
  expectClean(result);
  // Masking comes before the conversion on the file's side, and the time has the same form on both
  // sides, so the whole text can be compared at once.
  EXPECT_EQ(masked(result.out), asShown(masked(sandbox.read("seeds.out"))));
  EXPECT_EQ(result.out.find("Press any key"), std::string::npos);
}

TEST(CommandLine, DashSendsTheCsvToStandardOutput) {
  const Examples sandbox;
  expectClean(sandbox.run("", {"--csv", "seeds.csv", "-o", "first.out", "seeds.dat"}));
  // The report has to go to a file here, because standard output takes one output only and the CSV
  // has claimed it.
  const Result result = sandbox.run("", {"--csv=-", "-o", "second.out", "seeds.dat"});
  expectClean(result);
  // Compared without masking: the CSV must hold nothing that changes from one run to the next.
  EXPECT_EQ(result.out, sandbox.read("seeds.csv"));
  EXPECT_EQ(masked(sandbox.read("second.out")), masked(sandbox.read("first.out")));
}

TEST(CommandLine, CsvWorksInTheDialogueToo) {
  const Examples sandbox;
  // No data file is among the arguments, so the program asks its questions and takes the three
  // replies, while --csv still applies.
  const Result result = sandbox.run("seeds.dat\nseeds.out\n95\n", {"--csv", "seeds.csv"});
  expectClean(result);
  // The completion message shows that the dialogue really ran; a run from the command line prints
  // none.
  EXPECT_NE(result.out.find("Program completed"), std::string::npos);
  // The column heads must be the first thing in the file, with no banner or blank line ahead of
  // them.
  EXPECT_EQ(sandbox.read("seeds.csv").rfind("label,mode,", 0), 0u);
}

// A run that completes but looks mistaken warns on standard error, one line
// each, and still exits 0 with the report it always gave; the dialogue, given
// the same, says nothing.
TEST(CommandLine, WarnsOfARunThatLooksMistaken) {
  const std::string SIZES =
      "kvalo: warning: sizes are not whole numbers of seeds (0.1 in data set Well 1): did you "
      "mean --density?\n";
  const std::string LEVEL =
      "kvalo: warning: the level is a percentage (0.95 means 0.95 %): did you mean 95?\n";
  const std::string EMPTY = "kvalo: warning: the data file holds no data set\n";
  // The row with a level of 0.95 on the dilution data expects LEVEL + SIZES, which fixes the order
  // of two warnings in one run. The last row gives the same data with --density and expects
  // silence.
  const struct {
    Arguments arguments;
    const char* replies;  // the same run in the dialogue
    std::string err;
  } cases[] = {
      {{"dilution.dat"}, "dilution.dat\n\n95\n", SIZES},  // all four data sets, one warning
      {{"-l", "0.95", "seeds.dat"}, "seeds.dat\n\n0.95\n", LEVEL},
      {{"--level=0.95", "dilution"}, "dilution\n\n0.95\n", LEVEL + SIZES},
      {{"empty.dat"}, "empty.dat\n\n95\n", EMPTY},
      {{"--density", "dilution.dat"}, "dilution.dat\n\n-95\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.replies);
    const Examples sandbox;
    // Written for all rows to keep the loop plain, though only one row reads it.
    sandbox.write("empty.dat", "");
    const Result run = sandbox.run("", c.arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    // The data file must be the last argument of a row. "seeds.dat" gives "seeds"; "dilution" has
    // no dot, so find returns npos and substr keeps the whole name.
    const std::string stem = c.arguments.back().substr(0, c.arguments.back().find('.'));
    const std::string report = masked(sandbox.read(stem + ".OUT"));
    // The dialogue writes to the same default name, so the first report is read and removed before
    // it runs; the later comparison then cannot read the old file.
    fs::remove(sandbox.dir() / (stem + ".OUT"));
    const Result dialogue = sandbox.run(c.replies);
    EXPECT_EQ(dialogue.status, 0);
    EXPECT_EQ(dialogue.err, "");
    EXPECT_EQ(masked(sandbox.read(stem + ".OUT")), report);
  }
}

// Dense wells as seed lots: the warning comes first, then the classic
// trimming faults of proportions that print as 1.0000000000.
TEST(CommandLine, WarningComesBeforeTheDataSetsTrimmingFaults) {
  const Sandbox sandbox;
  sandbox.write("dense.dat", "Dense well\n3\n0.1 0.01 0.001\n5 3 1\n5 5 5\n:\n");
  const Result result = sandbox.run("", {"-o", "-", "dense.dat"});
  EXPECT_EQ(result.status, 0);
  const std::string warning =
      "kvalo: warning: sizes are not whole numbers of seeds (0.1 in data set Dense well): did "
      "you mean --density?\n";
  // This pins the warning to the very start of standard error, and the next search begins just
  // behind it, so the two checks together prove the order.
  EXPECT_EQ(result.err.substr(0, warning.size()), warning);
  EXPECT_NE(result.err.find("Fault - no non-zero digits", warning.size()), std::string::npos);
}

// The dialogue's fault texts and status; nothing the user named is overwritten.
TEST(CommandLine, FaultsAreTheDialoguesOnStandardError) {
  const struct {
    Arguments arguments;
    const char* fault;
  } cases[] = {
      {{"missing"}, "*** FAULT - data file missing.DAT must exist already ***"},
      {{"-o", "seeds.dat", "seeds.dat"},
       "*** FAULT - output file must differ from the data file ***"},
      {{"-o", "r.out", "--csv", "seeds.dat", "seeds.dat"},
       "*** FAULT - CSV file must differ from the data file ***"},
      {{"-o", "r.out", "--csv", "r.out", "seeds.dat"},
       "*** FAULT - CSV file must differ from the output file ***"},
      {{"-o", "/dev/full", "seeds.dat"}, "*** FAULT - cannot write the output file /dev/full ***"},
  };
  // Read from the source folder rather than a sandbox, so it stays a true copy whatever a run does
  // to its own seeds.dat.
  const std::string seeds = kvalo::harness::contentOf(EXAMPLES / "seeds.dat");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const Examples sandbox;
    // A fault begins with an empty line and has status 1; a usage error has neither that line nor
    // that status, and adds the hint to try --help.
    expectStopped(sandbox.run("", c.arguments), 1, std::string("\n") + c.fault + "\n");
    // Matters most in the rows that name seeds.dat as the report or CSV file too: the clash must
    // be found before the file is opened for writing.
    EXPECT_EQ(sandbox.read("seeds.dat"), seeds);
  }
}

TEST(CommandLine, StandardOutputThatCannotBeWrittenIsAFault) {
  // Writes to this Linux device fail as if the disk were full. Where it does not exist the failure
  // cannot be staged, so the test is skipped.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const Examples sandbox;
  for (const Arguments& arguments :
       {Arguments{"-o", "-", "seeds.dat"}, Arguments{"--csv", "-", "-o", "r.out", "seeds.dat"}}) {
    SCOPED_TRACE(arguments[1]);
    // Standard output goes to the device, so nothing can be read back from it; the status and
    // standard error carry the evidence.
    const Result result = sandbox.run({}, InputEnd::Closed, "/dev/full", arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("*** FAULT - "), std::string::npos) << result.err;
  }
  // The help has no report or CSV file behind it, so its failed write is told in the plain "kvalo:
  // " form, but still with status 1.
  const Result help = runKvalo({"--help"}, "/dev/full");
  EXPECT_EQ(help.status, 1);
  EXPECT_EQ(help.err, "kvalo: cannot write standard output\n");
}

}  // namespace
