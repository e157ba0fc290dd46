// Tables as data files, through the built program: the bundled examples and
// a table as a decimal-comma spreadsheet saves it give the report of
// examples/seeds.dat (examples/seeds.expected.out) but for the header's data-file
// name; --format chooses the reader in both forms of the run; and each fault
// of a table ends the run with its one line, the report, the CSV rows and the
// page sections of the data sets before it kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "harness/harness.h"

namespace {

namespace fs = std::filesystem;
using kvalo::harness::contentOf;
using kvalo::harness::Outcome;
using kvalo::harness::Sandbox;

const fs::path SOURCE = fs::path(KVALO_SOURCE_DIR);
const fs::path EXAMPLES = SOURCE / "examples";

/// A report with the clock time of its header masked, and the organisation
/// notice of its title, which a golden file may hold masked itself.
std::string masked(const std::string& report) {
  static const std::regex TIME("Time: [0-9]{2}:[0-9]{2} on [0-9]{2}/[0-9]{2}/[0-9]{2}");
  static const std::regex TITLE("Kvalo \\(Version 1\\.0\\)[^\r]*");
  return std::regex_replace(std::regex_replace(report, TIME, "Time: hh:mm on DD/MM/YY"), TITLE,
                            "Kvalo (Version 1.0) ...");
}

/// A report whose header names the data file `shown` in place of the name it
/// names, in the header's 30 columns.
std::string namingDataFile(std::string report, const std::string& named, const std::string& shown) {
  constexpr std::size_t NAME_COLUMNS = 30;
  const std::string line = " Datafile: " + named;
  const std::size_t at = report.find(line);
  EXPECT_NE(at, std::string::npos) << "no data-file line naming " << named;
  if (at == std::string::npos) return report;
  std::string name = shown;
  name.resize(NAME_COLUMNS, ' ');
  return report.replace(at + line.size() - named.size(), NAME_COLUMNS, name);
}

const std::string SEEDS_REPORT = masked(contentOf(EXAMPLES / "seeds.expected.out"));

TEST(TableInput, TheExamplesGiveTheReportOfSeedsDat) {
  const struct {
    fs::path table;
    const char* shown;
  } cases[] = {
      {EXAMPLES / "seeds_table.csv", "SEEDS_TABLE.CSV"},
      {EXAMPLES / "seeds_by_sample.csv", "SEEDS_BY_SAMPLE.CSV"},
      // A byte-order mark, ";", decimal commas, CR LF, blank rows, the
      // columns in another order, quoted and unquoted labels, a remark.
      {SOURCE / "tests" / "table" / "seeds_semicolons.csv", "SEEDS_SEMICOLONS.CSV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table.filename().string());
    const Sandbox sandbox;
    const std::string name = c.table.filename().string();
    sandbox.write(name, contentOf(c.table));
    const Outcome outcome = sandbox.run("", {"-o", "report.out", name});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(masked(sandbox.read("report.out")),
              namingDataFile(SEEDS_REPORT, "SEEDS.DAT", c.shown));
  }
}

// The name chooses the reader, and --format overrides it, in both forms.
TEST(TableInput, FormatChoosesTheReaderInBothForms) {
  const Sandbox sandbox;
  sandbox.write("classic.csv", contentOf(EXAMPLES / "seeds.dat"));
  sandbox.write("table.txt", contentOf(EXAMPLES / "seeds_table.csv"));
  sandbox.write("SEEDS.CSV", contentOf(EXAMPLES / "seeds_table.csv"));
  const struct {
    std::vector<std::string> arguments;
    const char* replies;
    const char* report;
    const char* shown;
  } cases[] = {
      {{"--format", "classic", "-o", "a.out", "classic.csv"}, "", "a.out", "CLASSIC.CSV"},
      {{"--format=csv", "-o", "b.out", "table.txt"}, "", "b.out", "TABLE.TXT"},
      {{"--format", "csv"}, "table.txt\nc.out\n\n", "c.out", "TABLE.TXT"},
      {{"--format", "classic"}, "classic.csv\nd.out\n\n", "d.out", "CLASSIC.CSV"},
      {{}, "SEEDS.CSV\ne.out\n\n", "e.out", "SEEDS.CSV"},  // the name in any case
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    const Outcome outcome = sandbox.run(c.replies, c.arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(masked(sandbox.read(c.report)), namingDataFile(SEEDS_REPORT, "SEEDS.DAT", c.shown));
  }
  // Read the other way, each file is at fault at once.
  const Outcome classicAsTable = sandbox.run("", {"-o", "f.out", "classic.csv"});
  EXPECT_EQ(classicAsTable.status, 1);
  EXPECT_EQ(classicAsTable.err,
            "\n*** FAULT - data file classic.csv, row 1: no columns label, size and result (or "
            "tested and positive); the header holds \"LT-117    lettuce\", \"samples of 100\" "
            "and \"400 and 1000 seeds\" ***\n");
  // Standard input has no name: --format says what it is, and a fault says where.
  const Outcome piped =
      sandbox.run(contentOf(EXAMPLES / "seeds_table.csv"), {"--format", "csv", "-o", "g.out", "-"});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(masked(sandbox.read("g.out")), namingDataFile(SEEDS_REPORT, "SEEDS.DAT", "-"));
  const Outcome pipedFault =
      sandbox.run("label,size,result\nA,1,x\n", {"--format", "csv", "-o", "h.out", "-"});
  EXPECT_EQ(pipedFault.status, 1);
  EXPECT_EQ(pipedFault.err,
            "\n*** FAULT - data on standard input, row 2, column result: \"x\" is not a result: 1 "
            "or 0, + or -, positive or negative, pos or neg, yes or no ***\n");
  const Outcome unknown = sandbox.run("", {"--format", "xls", "table.txt"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err,
            "kvalo: --format xls is not a format: give csv or classic\nTry 'kvalo --help'.\n");
}

// Good data sets, then a fault. Lot1's report block is the one of
// tests/end_to_end/data_fault_mid_file, where the same data set comes first;
// Lot2 holds the same counts under a label of the same length.
const std::string LOT1 = "Lot1      spring barley";
const std::string LOT2 = "Lot2      spring barley";

std::string counts(const std::string& label) {
  return label + ",25,10,3\n" + label + ",100,10,7\n";
}

std::string samples(const std::string& label) {
  std::string rows;
  for (int i = 0; i < 10; ++i) rows += label + ",25," + (i < 3 ? "+" : "-") + "\n";
  for (int i = 0; i < 10; ++i) rows += label + ",100," + (i < 7 ? "pos" : "neg") + "\n";
  return rows;
}

std::string sizes(int count) {
  std::string rows;
  for (int i = 1; i <= count; ++i) rows += "Lot3," + std::to_string(i) + ",5,1\n";
  return rows;
}

TEST(TableInput, AFaultNamesTheRowAndKeepsTheDataSetsBeforeIt) {
  const std::string lots = namingDataFile(
      contentOf(SOURCE / "tests" / "end_to_end" / "data_fault_mid_file" / "expected" / "lots.out"),
      "LOTS.DAT", "LOTS.CSV");
  const std::size_t blockStart = lots.find("\r\n\r\n " + LOT1) + 2;
  const std::string header = lots.substr(0, blockStart);
  const std::string block = lots.substr(blockStart);
  const std::string countsHead = "label,size,tested,positive\n";
  const struct {
    std::string table;
    const char* fault;
    std::vector<std::string> kept;
  } cases[] = {
      {"label,size,positive\nLot1,25,3\n",
       "row 1: no column tested; the header holds \"label\", \"size\" and \"positive\"",
       {}},
      {countsHead + counts(LOT1) + counts(LOT2) + LOT1 + ",400,10,9\n",
       "row 6, column label: \"Lot1      spring barley\" comes back after another label; its rows "
       "were 2 to 3: keep a data set's rows together",
       {LOT1, LOT2}},
      {countsHead + counts(LOT1) + "Lot3,twenty-five,10,3\n",
       "row 4, column size: \"twenty-five\" is not a number",
       {LOT1}},
      {countsHead + counts(LOT1) + "Lot3,25,10,3\nLot3,100,10,12\n",
       "row 5, column positive: \"12\" is more than the 10 tested",
       {LOT1}},
      {countsHead + counts(LOT1) + sizes(51),
       "row 54, column size: \"51\" is a size beyond the 50 a data set may have",
       {LOT1}},
      {"label,size,result\n" + samples(LOT1) + samples(LOT2) + "Lot3,25,+\nLot3,25,infected\n",
       "row 43, column result: \"infected\" is not a result: 1 or 0, + or -, positive or negative, "
       "pos or neg, yes or no",
       {LOT1, LOT2}},
      {countsHead + counts(LOT1) + "Lot3,25,10,3\n\"Lot3,100,10,7\n",
       "row 5, column label: the quote before \"Lot3,100,10,7 \" is not closed at the end of the "
       "file",
       {LOT1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const Sandbox sandbox;
    sandbox.write("lots.csv", c.table);
    const Outcome outcome = sandbox.run(
        "", {"-o", "lots.out", "--csv", "lots.results.csv", "--html", "lots.html", "lots.csv"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, std::string("\n*** FAULT - data file lots.csv, ") + c.fault + " ***\n");
    std::string report = header;
    for (const std::string& label : c.kept)
      report += std::regex_replace(block, std::regex(LOT1), label);
    EXPECT_EQ(masked(sandbox.read("lots.out")), masked(report));
    const std::string csv = sandbox.read("lots.results.csv");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + std::ssize(c.kept)) << csv;
    for (const std::string& label : c.kept)
      EXPECT_NE(csv.find("\n" + label + ","), std::string::npos);
    const std::string page = sandbox.read("lots.html");
    for (std::size_t n = 1; n <= c.kept.size() + 1; ++n) {
      const bool shown = page.find("id=\"set-" + std::to_string(n) + "\"") != std::string::npos;
      EXPECT_EQ(shown, n <= c.kept.size()) << "page section " << n;
    }
  }
}

// The CSV file and the page take a label whole; the report cuts it at its width.
TEST(TableInput, TheCsvAndThePageTakeTheWholeLabel) {
  const std::string label = "Lot 9, " + std::string(90, 'x') + " end";
  const Sandbox sandbox;
  sandbox.write("long.csv", "label,size,tested,positive\n\"" + label + "\",10,5,2\n");
  const Outcome outcome = sandbox.run(
      "", {"-o", "long.out", "--csv", "long.results.csv", "--html", "long.html", "long.csv"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(sandbox.read("long.results.csv").find("\n\"" + label + "\","), std::string::npos);
  EXPECT_NE(sandbox.read("long.html").find(label + "</h2>"), std::string::npos);
  EXPECT_NE(sandbox.read("long.out").find("\r\n " + label.substr(0, 79) + "\r\n"),
            std::string::npos);
}

}  // namespace
