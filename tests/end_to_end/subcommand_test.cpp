// The subcommands of the built program, `kvalo table` and `kvalo plan`: their
// help, their usage errors, the faults of their files and the data file that
// is named as one of them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness/harness.h"

namespace {

namespace fs = std::filesystem;
using kvalo::harness::Sandbox;
using Result = kvalo::harness::Outcome;
using Arguments = std::vector<std::string>;

// Runs `kvalo table` and `kvalo plan` in sandboxes and checks what they print, the status they end
// with and the files they create. Help must come out on standard output with status 0, a usage
// error must be a line and a hint with status 2 and no file, and a fault of an output file has
// status 1. One test uses an ordinary data run instead, to show how a file called table is told
// from the subcommand. In the help cases a null first text marks the row that must be refused.
TEST(Subcommands, HelpOfEachGoesToStandardOutput) {
  const Sandbox sandbox;
  const struct {
    Arguments arguments;
    const char* first;
  } cases[] = {
      {{"table", "--help"}, "Usage: kvalo table --sizes LIST --tested LIST [OPTIONS]\n"},
      {{"table", "-h", "--bogus-after"}, nullptr},  // an unknown option wins, as in the main form
      {{"plan", "-h"}, "Usage: kvalo plan --detect P [--samples N] [OPTIONS]\n"},
  };
  for (const auto& c : cases) {
    const Result result = sandbox.run("", c.arguments);
    if (c.first == nullptr) {
      EXPECT_EQ(result.status, 2);
      continue;
    }
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.rfind(c.first, 0), 0u) << result.out;
  }
  const Result main = sandbox.run("", {"--help"});
  for (const char* line : {"\n       kvalo table --sizes LIST --tested LIST [OPTIONS]\n",
                           "\n  kvalo table     every outcome", "given as ./table or ./plan."})
    EXPECT_NE(main.out.find(line), std::string::npos) << line;
}

TEST(Subcommands, EachUsageErrorIsOneLineAndStatus2) {
  // Starts with one size and appends fifty more, which makes 51: one above the 50 that a design
  // may have, so the limit is tested right at its edge.
  const std::string fiftyOne = [] {
    std::string sizes = "1";
    for (int i = 1; i < 51; ++i) sizes += ",1";
    return sizes;
  }();
  // A size with n samples tested has n + 1 possible results, and the outcomes are their product.
  // Three sizes of 100 give 101 * 101 * 101 = 1030301, just over the limit of 1000000. Five of
  // 2147483647 give 2147483648 to the fifth power, which is 2^155: too large for a 64-bit integer,
  // yet the message must show all its digits.
  const struct {
    // The first word must be the subcommand, since the expected hint is built from it.
    Arguments arguments;
    const char* line;
  } cases[] = {
      {{"table"}, "the design needs its sizes: --sizes LIST"},
      {{"table", "--sizes", "0.1,0.01"}, "the design needs the samples tested: --tested LIST"},
      {{"table", "--sizes=", "0.1", "--tested", "3"}, "--sizes needs a value"},
      {{"table", "--sizes", "0.1,,0.01", "--tested", "3"},
       "--sizes 0.1,,0.01 has an empty item: give numbers separated by commas"},
      {{"table", "--sizes", "0.1,x", "--tested", "3"}, "--sizes x is not a number"},
      {{"table", "--sizes", "0.1,0", "--tested", "3"},
       "--sizes 0 is out of range: it must lie above 0"},
      {{"table", "--sizes", fiftyOne, "--tested", "1"},
       "--sizes gives 51 sizes: a design has at most 50"},
      {{"table", "--sizes", "0.1,0.01", "--tested", "3,3,3"},
       "--tested gives 3 numbers for 2 sizes: give one for every size, or one per size"},
      {{"table", "--sizes", "1", "--tested", "2.5"}, "--tested 2.5 is not a whole number"},
      {{"table", "--sizes", "1", "--tested", "0"},
       "--tested 0 is out of range: it must lie from 1 to 2147483647"},
      {{"table", "--sizes", "1,0.1,0.01", "--tested", "100"},
       "the design has 1030301 outcomes: a table lists at most 1000000"},
      {{"table", "--sizes", "1,1,1,1,1", "--tested", "2147483647"},  // 2^155, exactly
       "the design has 45671926166590716193865151022383844364247891968 outcomes: a table lists "
       "at most 1000000"},
      {{"table", "--sizes", "1", "--tested", "3", "-l", "100"},
       "--level 100 is out of range: it must lie above 0 and below 99.95"},
      {{"table", "--sizes", "1", "--tested", "3", "--dilution", "10"},
       "--dilution needs --density"},
      {{"table", "--sizes", "1", "--tested", "3", "--csv", "-"},
       "standard output takes one output only, not both the report and --csv -: give the report "
       "a file with -o"},
      {{"table", "--sizes", "1", "--tested", "3", "--bogus"}, "unknown option --bogus"},
      {{"table", "--sizes", "1", "--tested", "3", "seeds.dat"},
       "unexpected argument seeds.dat: kvalo table takes no file to read"},
      // The main form's rules for an option's value, and a control character escaped.
      {{"table", "--sizes", "1", "--tested", "3", "-o", "--csv", "t.csv"},
       "--output needs a value: --csv is taken for an option (--output=--csv would be the value)"},
      {{"table", "--sizes", "1\x1b[2J", "--tested", "3"}, "--sizes 1\\x1b[2J is not a number"},
      {{"plan", "--detect", "-0.5"}, "--detect -0.5 is out of range: it must lie above 0"},
      {{"plan"}, "a plan needs --detect P, or --precision E with --expected P"},
      {{"plan", "--detect", "1"},
       "--detect 1 is out of range: a proportion of infected seeds lies above 0 and below 1"},
      {{"plan", "--samples", "30", "--precision", "0.1", "--expected", "0.2"},
       "--samples needs --detect P"},
      {{"plan", "--precision", "0.1"}, "--precision needs --expected P"},
      {{"plan", "--precision", "1", "--expected", "0.2"},
       "--precision 1 is out of range: a half-width of a proportion lies above 0 and below 1"},
      {{"plan", "--detect", "0.1", "--pool-sizes", "1,2.5"},
       "--pool-sizes 1,2.5: a sample holds a whole number of seeds"},
      {{"plan", "--detect", "0.1", "--sensitivity", "1.5"},
       "--sensitivity 1.5 is out of range: it must lie above 0 and at most 1"},
      {{"plan", "--detect", "0.1", "--confidence", "100"},
       "--confidence 100 is out of range: it must lie above 0 and below 99.95"},
      {{"plan", "--detect", "0.1", "--samples", "0"},
       "--samples 0 is out of range: it must lie from 1 to 2147483647"},
      {{"plan", "--detect", "0.1", "--html", "p.html"}, "unknown option --html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Starts empty, without the example data files, so the check at the end can simply ask whether
    // the directory is still empty.
    const Sandbox sandbox;
    const Result result = sandbox.run("", c.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    // The hint names the subcommand's own help: a row that starts with plan expects "Try 'kvalo
    // plan --help'.", not the hint of the main form.
    EXPECT_EQ(result.err,
              std::string("kvalo: ") + c.line + "\nTry 'kvalo " + c.arguments[0] + " --help'.\n");
    // Holds for the rows that name an output file as well, such as the one with t.csv: the
    // arguments are judged before a file is made.
    EXPECT_TRUE(fs::is_empty(sandbox.dir())) << "nothing is created";
  }
}

// Only the first argument names a subcommand: a data file of that name is
// given as ./table, and anywhere else the name is refused for what it is.
TEST(Subcommands, ADataFileNamedAsOneIsGivenWithItsFolder) {
  const Sandbox sandbox;
  sandbox.write("table.dat", "Lot\n1\n10\n1\n10\n:\n");  // found as table, as any name is
  // Here table follows an option, so it is neither the subcommand nor accepted as a data file,
  // even though table.dat is there to be found.
  const Result misplaced = sandbox.run("", {"-o", "t.out", "table"});
  EXPECT_EQ(misplaced.status, 2);
  // The message gives both ways out, and its hint points to the main help because no subcommand
  // was entered.
  EXPECT_EQ(misplaced.err,
            "kvalo: table is a subcommand and comes first: kvalo table ...; a data file named "
            "table is given as ./table\nTry 'kvalo --help'.\n");
  // Same directory and same options; only the folder in front of the name differs, and that is
  // enough to make it a data file.
  const Result named = sandbox.run("", {"-o", "t.out", "./table"});
  EXPECT_EQ(named.status, 0) << named.err;
  // The header shows the name in upper case with its extension and keeps the folder as typed,
  // although the file was written as table.dat.
  EXPECT_NE(sandbox.read("t.out").find(" Datafile: ./TABLE.DAT"), std::string::npos);
}

// The files of a table must differ, and one that cannot be written is a
// fault, with the status of any fault.
TEST(Subcommands, FilesThatCannotBeTheirsAreFaults) {
  const Sandbox sandbox;
  // A valid design, so that the clash of names is the one thing left to stop the run: two samples
  // at each of two sizes give 3 * 3 = 9 outcomes, far below the limit.
  const Arguments design = {"table",    "--density", "--sizes", "1,0.1",
                            "--tested", "2",         "-o",      "t.out"};
  Arguments same = design;
  // The CSV gets the name that -o already has, so one file would have to hold both outputs.
  same.insert(same.end(), {"--csv", "t.out"});
  const Result result = sandbox.run("", same);
  // Status 1 and not 2: the arguments are well formed, and it is the files they name that cannot
  // be used.
  EXPECT_EQ(result.status, 1);
  // As a data file's run shows a fault: on a line of its own.
  EXPECT_EQ(result.err, "\n*** FAULT - CSV file must differ from the output file ***\n");
  // Only this part depends on the device, so it is passed over where there is none and the check
  // above still counts.
  if (fs::exists("/dev/full")) {
    // The other subcommand goes through the same kind of failure: the plan itself is valid, but
    // its report cannot be written.
    const Result full = sandbox.run("", {"plan", "--detect", "0.1", "-o", "/dev/full"});
    EXPECT_EQ(full.status, 1);
    // The same words and the same leading line break as when a data file's report cannot be
    // written.
    EXPECT_EQ(full.err, "\n*** FAULT - cannot write the output file /dev/full ***\n");
  }
}

}  // namespace
