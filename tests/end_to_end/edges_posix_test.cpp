// Runs at the edges of what Kvalo is given, each from a small fixture: a run
// refused at the start leaves every file as it was and makes none, a fault
// keeps the reports before it, and nothing is cut, dropped or taken for
// something else without a word. Each case states its exact standard error,
// standard output and exit status, and the bytes of every file afterwards
// (the header's clock time masked). The expected reports are written from
// the layouts, the blocks of Lot7 as the seed-lots golden case has them.
// POSIX only: the cases use devices, a named pipe and closed streams.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "harness/harness.h"

namespace {

namespace fs = std::filesystem;
using kvalo::harness::CLOSED_STREAM;
using kvalo::harness::contentOf;
using kvalo::harness::InputEnd;
using kvalo::harness::Outcome;
using kvalo::harness::Sandbox;
using namespace std::string_literals;

std::string padded(std::string text, std::size_t length) {
  text.resize(std::max(text.size(), length), ' ');
  return text;
}

std::string masked(const std::string& text) {
  static const std::regex TIME("Time: [0-9]{2}:[0-9]{2} on [0-9]{2}/[0-9]{2}/[0-9]{2}");
  return std::regex_replace(text, TIME, "Time: hh:mm on DD/MM/YY");
}

// The report file's lines: each as written, ended by CR LF.
std::string fileLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

const std::string TITLE = "Kvalo (Version 1.0)   (C) 2026 Seed and Plant Health Testing Laboratory";

std::string header(const std::string& dataFileShown) {
  return fileLines({" " + TITLE, " " + std::string(71, '='), "",
                    " Datafile: " + padded(dataFileShown, 30), " Time: hh:mm on DD/MM/YY", ""});
}

const std::string LOT7_LABEL = "Lot7      winter wheat, samples of 139 and 556 seeds";
const std::string LOT7_VALUES = "2\n139 556\n4 10\n5 10\n:\n";
const std::string LOT7 = LOT7_LABEL + "\n" + LOT7_VALUES;

// Lot7's block under any label: rows 139 and 556 seeds, 5 and 10 tested.
std::string lot7Block(const std::string& labelShown) {
  const std::string rule = " " + std::string(49, '-');
  return fileLines({"", " " + padded(labelShown, 79), "", rule,
                    "    No. seeds    No. samples       No.      Fitted",
                    "    in sample      tested       positive     value", rule,
                    "          139           5           4         4.0",
                    "          556          10          10        10.0", rule, "",
                    " Estimated proportion of infected seeds = 0.012",
                    " 95.0 % confidence limits 0.0046 to 0.031",
                    " Goodness-of-fit chi-squared statistic = 0.02 ( 1 df; P = 0.900)"});
}

// The summary of Lot7 alone; summaryLabel is its first ten columns.
std::string lot7Summary(const std::string& summaryLabel) {
  const std::string rule = " " + std::string(52, '-');
  return fileLines({"", "", "        S U M M A R Y   O F   R E S U L T S", "", rule,
                    "              Proportion",
                    "  Data-set     infected     Lower limit   Upper limit", rule,
                    "  " + summaryLabel + "  0.012         0.0046        0.031", rule});
}

std::string lot7Report(const std::string& dataFileShown, const std::string& label = LOT7_LABEL,
                       const std::string& summaryLabel = "Lot7      ") {
  return header(dataFileShown) + lot7Block(label) + lot7Summary(summaryLabel);
}

// A report file as standard output shows it: no control column, LF line ends.
std::string asShown(const std::string& report) {
  return std::regex_replace(std::regex_replace(report, std::regex("\r\n"), "\n"),
                            std::regex("(^|\n) "), "$1");
}

// The dialogue on standard output, as a pipe receives it.
const std::string BANNER = "\n\n\n\n\n\n" + std::string(36, ' ') + "K v a l o \n\n" +
                           std::string(31, ' ') + "Version 1.0 for DOS\n\n\n\n";
const std::string DATA_PROMPT = "\nInput name of data file [Default  extension .DAT] : ";
const std::string LEVEL_PROMPT = "\nInput level for confidence limits[Default is 95.0] : ";
std::string outputPrompt(const std::string& stem) {
  return "\nInput name of output file (* = screen) [" + stem + ".OUT] : ";
}
std::string completion(const std::string& outputFileName) {
  // Two empty lines, then the line: each line's own move to a new line first.
  return "\n\n\n         Program completed, output has been sent to file\n" + std::string(18, ' ') +
         padded(outputFileName, 60) + "\n";
}

// A fault of the data-set reader on standard error: heading, label, and a
// composed detail line, which ends with an empty line.
std::string readerFault(const std::string& heading, const std::string& label,
                        const std::string& detail) {
  return "\n\n" + heading + "\n\nDataset: " + padded(label, 65) + "\n\n" +
         padded("    " + detail, 78) + "\n\n";
}

std::string usageError(const std::string& line) {
  return "kvalo: " + line + "\nTry 'kvalo --help'.\n";
}

const std::string CSV_HEADER =
    "label,mode,confidence_percent,sizes,tested_total,positive_total,case,lambda,lambda_lower,"
    "lambda_upper,proportion,proportion_lower,proportion_upper,chi_squared,df,p_value,"
    "rarity_index,lambda_adjusted,proportion_firth,lambda_wald_lower,lambda_wald_upper,data_set,"
    "reported,censored,reported_value,reported_lower,reported_upper,per_amount,unit,sensitivity,"
    "specificity\n";

const std::string OLD_REPORT = " an earlier report that must stay as it was\r\n";

// A file in the fixture or left by the run. A name ending in "/" is a folder.
struct File {
  std::string name;
  std::string bytes;
};

// Bytes of a file that another run writes: the same fixture but for the
// files given, and the arguments given; the file it leaves under `name`.
struct SameAs {
  // cppcheck-suppress unusedStructMember ; read through the std::optional that holds it
  std::vector<File> fixture;
  // cppcheck-suppress unusedStructMember ; the same
  std::vector<std::string> arguments;
  // cppcheck-suppress unusedStructMember ; the same
  std::string name;
};

struct Left {
  std::string name;
  std::string bytes;
  std::optional<SameAs> sameAs = std::nullopt;
};

enum class Needs { Nothing, NonRoot };

struct EdgeCase {
  const char* name;
  std::vector<File> fixture;
  std::vector<std::string> arguments;
  int status;
  std::string err;
  std::vector<Left> left = {};  // the files the run made or changed, and their bytes
  std::string out{};
  std::string replies{};
  fs::path standardInput = {};
  fs::path standardOutput = {};
  InputEnd inputEnd = InputEnd::Closed;
  Needs needs = Needs::Nothing;
  void (*prepare)(const Sandbox&) = nullptr;
};

void makeFixture(const Sandbox& box, const std::vector<File>& fixture) {
  for (const File& file : fixture) {
    if (file.name.ends_with('/')) {
      fs::create_directories(box.path(file.name));
      continue;
    }
    fs::create_directories(box.path(file.name).parent_path());
    box.write(file.name, file.bytes);
  }
}

// Every regular file under the sandbox, by its name there.
std::map<std::string, std::string> filesIn(const Sandbox& box) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(box.dir()))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), box.dir()).generic_string()] = contentOf(entry.path());
  return files;
}

std::string bytesOf(const Left& left, const std::vector<File>& fixture) {
  if (!left.sameAs) return left.bytes;
  Sandbox other;
  std::vector<File> files = fixture;
  for (const File& replaced : left.sameAs->fixture)
    for (File& file : files)
      if (file.name == replaced.name) file.bytes = replaced.bytes;
  makeFixture(other, files);
  const Outcome outcome = other.run("", left.sameAs->arguments);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  return other.read(left.sameAs->name);
}

const std::string OVER_300 = std::string(297, ' ');  // the next value starts in column 298

const std::string TWENTY_FOUR_SIZES = [] {
  std::string line;
  for (int i = 1; i <= 24; ++i) {
    char size[16];
    std::snprintf(size, sizeof size, "%.6e", i / 1000.0);
    line += (i > 1 ? " " : "") + std::string(size);
  }
  return line;  // 311 characters: the 24th size stands in columns 300 to 311
}();

const std::string EURO = "\xE2\x82\xAC";
std::string euros(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += EURO;
  return text;
}
const std::string HIDDEN_LABEL = "Lot\xC2\x85 \xEF\xB7\x90 \xEF\xBF\xBE \xED\xA0\x80 x";
const std::string REPLACED_LABEL = "Lot\xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD x";

// Lot7 and then a data set whose second line holds a NUL byte: line 8 of the file.
const std::string NUL_IN_SECOND =
    LOT7 + "Lot8      no infection found\n2  100 400 \0 0 0  10 10  :\n"s;

// clang-format off
const EdgeCase CASES[] = {
    // 1. Every output checked and opened before any existing file is emptied.
    {"a CSV file that is the data file: the report kept",
     {{"seeds.dat", LOT7}, {"seeds.out", OLD_REPORT}},
     {"-o", "seeds.out", "--csv", "seeds.dat", "seeds.dat"}, 1,
     "\n*** FAULT - CSV file must differ from the data file ***\n"},
    {"a page in a folder that does not exist: the default report kept",
     {{"seeds.dat", LOT7}, {"seeds.OUT", OLD_REPORT}},
     {"--html", "nodir/x.html", "seeds.dat"}, 1,
     "\n*** FAULT - cannot write the HTML file nodir/x.html ***\n"},
    {"a read-only CSV file: the default report kept",
     {{"seeds.dat", LOT7}, {"seeds.OUT", OLD_REPORT}, {"c.csv", "kept\n"}},
     {"--csv", "c.csv", "seeds.dat"}, 1, "\n*** FAULT - cannot write the CSV file c.csv ***\n",
     {}, "", "", {}, {}, InputEnd::Closed, Needs::NonRoot,
     [](const Sandbox& box) { fs::permissions(box.path("c.csv"), fs::perms::owner_read); }},
    {"a CSV file that cannot be opened, by root neither",
     {{"seeds.dat", LOT7}, {"seeds.OUT", OLD_REPORT}},
     {"--csv", "seeds.dat/c.csv", "seeds.dat"}, 1,
     "\n*** FAULT - cannot write the CSV file seeds.dat/c.csv ***\n"},
    {"a CSV file that is the default report",
     {{"seeds.dat", LOT7}, {"seeds.OUT", OLD_REPORT}},
     {"--csv", "seeds.OUT", "seeds.dat"}, 1,
     "\n*** FAULT - CSV file must differ from the output file ***\n"},
    {"a report file the run made is removed again when a later output is refused",
     {{"seeds.dat", LOT7}},
     {"-o", "new.out", "--html", "nodir/x.html", "seeds.dat"}, 1,
     "\n*** FAULT - cannot write the HTML file nodir/x.html ***\n"},
    {"two new outputs of one name: both refused, neither made",
     {{"seeds.dat", LOT7}},
     {"--csv", "new.csv", "--html", "new.csv", "seeds.dat"}, 1,
     "\n*** FAULT - HTML file must differ from the CSV file ***\n"},
    {"the dialogue refuses before it empties the report",
     {{"seeds.dat", LOT7}, {"seeds.out", OLD_REPORT}},
     {"--csv", "seeds.dat"}, 1, "\n*** FAULT - CSV file must differ from the data file ***\n",
     {}, BANNER + DATA_PROMPT + outputPrompt("SEEDS") + LEVEL_PROMPT,
     "seeds.dat\nseeds.out\n95\n"},

    // 2. No value cut at column 300; text wholly past it unread, with a warning.
    {"a value that crosses column 300 is a fault, not 139",
     {{"seeds.dat", LOT7_LABEL + "\n2\n" + OVER_300 + "1390 556\n4 10\n5 10\n:\n"}},
     {"seeds.dat"}, 1,
     readerFault("*** FAULT when reading sample sizes ***", LOT7_LABEL,
                 "Line 3 holds a value that crosses column 300, the last column read"),
     {{"seeds.OUT", header("SEEDS.DAT")}}},
    {"24 sizes written %.6e on one line of 311 characters",
     {{"lot24.dat", "Lot 24\n24\n" + TWENTY_FOUR_SIZES + "\n"}},
     {"-o", "r.out", "lot24.dat"}, 1,
     readerFault("*** FAULT when reading sample sizes ***", "Lot 24",
                 "Line 3 holds a value that crosses column 300, the last column read"),
     {{"r.out", header("LOT24.DAT")}}},
    {"notes wholly past column 300 are not read, and said so once",
     {{"seeds.dat", LOT7_LABEL + "\n2\n139 556" + std::string(300, ' ') + "notes\n4 10" +
                        std::string(300, ' ') + "more notes\n5 10\n:\n"}},
     {"seeds.dat"}, 0,
     "kvalo: warning: text past column 300 of a line is not read (first in line 3)\n",
     {{"seeds.OUT", lot7Report("SEEDS.DAT")}}},

    // 3. The extension rules look at the last component of a path only.
    {"a dot in a folder's name is no extension",
     {{"sub.d/lots.dat", LOT7}},
     {"sub.d/lots"}, 0, "",
     {{"sub.d/lots.OUT", lot7Report("SUB.D/LOTS.DAT")}}},
    {"a path through a folder with a dot to a name without extension",
     {{"sub.d/", ""}, {"plain.dat", LOT7}},
     {"sub.d/../plain"}, 0, "",
     {{"plain.OUT", lot7Report("SUB.D/../PLAIN.DAT")}}},
    {"the dialogue keeps the same rules",
     {{"sub.d/lots.dat", LOT7}},
     {}, 0, "",
     {{"sub.d/lots.OUT", lot7Report("SUB.D/LOTS.DAT")}},
     BANNER + DATA_PROMPT + outputPrompt("SUB.D/LOTS") + LEVEL_PROMPT + "\n" +
         completion("SUB.D/LOTS.OUT"),
     "sub.d/lots\n\n95\n"},

    // 4. A value from its own option only.
    {"--csv --extended makes no file named --extended",
     {{"seeds.dat", LOT7}, {"seeds.OUT", OLD_REPORT}},
     {"--csv", "--extended", "seeds.dat"}, 2,
     usageError("--csv needs a value: --extended is taken for an option (--csv=--extended "
                "would be the value)")},
    {"-o -- and a guard bypassed: the data file kept",
     {{"seeds.dat", LOT7}, {"dilution.dat", LOT7}},
     {"-o", "--", "--csv=", "seeds.dat", "dilution.dat"}, 2,
     usageError("--output needs a value: -- ends the options")},
    {"--csv=out= is the file out=",
     {{"seeds.dat", LOT7}},
     {"-o", "r.out", "--csv=out=", "seeds.dat"}, 0, "",
     {{"r.out", lot7Report("SEEDS.DAT")},
      {"out=", "", SameAs{{}, {"-o", "other.out", "--csv", "other.csv", "seeds.dat"}, "other.csv"}}}},
    {"a level the report cannot show is refused",
     {{"seeds.dat", LOT7}},
     {"-l", "99.999999", "seeds.dat"}, 2,
     usageError("--level 99.999999 is out of range: it must lie above 0 and below 99.95")},

    // 5. A read error is no end of the data; a NUL byte makes no text file.
    {"standard input that cannot be read",
     {{"seeds.dat", LOT7}, {"folder/", ""}},
     {"-o", "r.out", "--csv", "r.csv", "-"}, 1, "\n*** FAULT - cannot read the data file ***\n",
     {{"r.out", header("-")}, {"r.csv", CSV_HEADER}}, "", "", "folder"},
    {"NUL bytes on standard input, as /dev/zero gives without end",
     {}, {"-o", "r.out", "-"}, 1,
     "\n*** FAULT - the data file is not text: line 1 holds a NUL byte ***\n",
     {{"r.out", header("-")}}, "", "", "/dev/zero"},
    {"NUL bytes read as a table, from /dev/zero too",
     {}, {"-o", "r.out", "--format", "csv", "-"}, 1,
     "\n*** FAULT - data on standard input, row 1: the file is not text: it holds a NUL byte "
     "***\n",
     {{"r.out", header("-")}}, "", "", "/dev/zero"},
    {"a NUL byte in the second data set: the first one's report kept",
     {{"lots.dat", NUL_IN_SECOND}},
     {"-o", "r.out", "lots.dat"}, 1,
     "\n*** FAULT - the data file is not text: line 8 holds a NUL byte ***\n",
     {{"r.out", header("LOTS.DAT") + lot7Block(LOT7_LABEL)}}},

    // 6. Labels cut where a character begins; hidden characters shown as U+FFFD.
    {"a label of 80 bytes cut before the euro sign the limit would split",
     {{"seeds.dat", "Lots " + euros(25) + "\n" + LOT7_VALUES}},
     {"-o", "r.out", "--csv", "r.csv", "seeds.dat"}, 0, "",
     {{"r.out", lot7Report("SEEDS.DAT", "Lots " + euros(24), "Lots " + EURO + "  ")},
      {"r.csv", "", SameAs{{{"seeds.dat", "Lots " + euros(24) + "\n" + LOT7_VALUES}},
                            {"-o", "other.out", "--csv", "r.csv", "seeds.dat"}, "r.csv"}}}},
    {"C1 controls, noncharacters and surrogates in the CSV file and on the page",
     {{"seeds.dat", HIDDEN_LABEL + "\n" + LOT7_VALUES}},
     {"-o", "-", "--csv", "r.csv", "--html", "r.html", "seeds.dat"}, 0, "",
     {{"r.csv", "", SameAs{{{"seeds.dat", REPLACED_LABEL + "\n" + LOT7_VALUES}},
                            {"-o", "other.out", "--csv", "r.csv", "seeds.dat"}, "r.csv"}},
      {"r.html", "", SameAs{{{"seeds.dat", REPLACED_LABEL + "\n" + LOT7_VALUES}},
                             {"-o", "other.out", "--html", "r.html", "seeds.dat"}, "r.html"}}},
     asShown(lot7Report("SEEDS.DAT", HIDDEN_LABEL, "Lot\xC2\x85 \xEF\xB7\x90 "))},

    {"a byte-order mark is no part of the first label in the CSV file and on the page",
     {{"seeds.dat", "\xEF\xBB\xBF" + LOT7}},
     {"-o", "r.out", "--csv", "r.csv", "--html", "r.html", "seeds.dat"}, 0, "",
     {{"r.out", lot7Report("SEEDS.DAT")},
      {"r.csv", "", SameAs{{{"seeds.dat", LOT7}},
                            {"-o", "other.out", "--csv", "r.csv", "seeds.dat"}, "r.csv"}},
      {"r.html", "", SameAs{{{"seeds.dat", LOT7}},
                             {"-o", "other.out", "--html", "r.html", "seeds.dat"}, "r.html"}}}},

    // 7. Faults name what is really there.
    {"a data file that is a folder", {{"sub.d/", ""}}, {"sub.d"}, 1,
     "\n*** FAULT - data file sub.d is not a regular file ***\n"},
    {"a folder named without extension", {{"lots/", ""}}, {"lots"}, 1,
     "\n*** FAULT - data file lots is not a regular file ***\n"},
    {"a named pipe, which is not waited on", {}, {"pipe.dat"}, 1,
     "\n*** FAULT - data file pipe.dat is not a regular file ***\n", {}, "", "", {}, {},
     InputEnd::Closed, Needs::Nothing,
     [](const Sandbox& box) { mkfifo(box.path("pipe.dat").c_str(), 0600); }},
    {"a device", {}, {"/dev/zero"}, 1,
     "\n*** FAULT - data file /dev/zero is not a regular file ***\n"},
    {"a regular file named without extension, which gets .DAT", {{"plain", LOT7}}, {"plain"}, 1,
     "\n*** FAULT - data file plain.DAT must exist already (.DAT is added to a name without "
     "extension) ***\n"},
    {"a missing data file, as typed", {}, {"sub/Lots"}, 1,
     "\n*** FAULT - data file sub/Lots.DAT must exist already ***\n"},
    {"the reports to a closed standard output",
     {{"seeds.dat", LOT7}}, {"-o", "-", "seeds.dat"}, 1,
     "\n*** FAULT - standard output is closed: the output file cannot be written ***\n",
     {}, "", "", {}, CLOSED_STREAM},
    {"the data from a closed standard input",
     {}, {"-o", "r.out", "-"}, 1,
     "\n*** FAULT - standard input is closed: there is no data to read ***\n",
     {}, "", "", {}, {}, InputEnd::NeverOpen},
    {"an output file that cannot be written, named as given",
     {{"seeds.dat", LOT7}}, {"-o", "/dev/full", "seeds.dat"}, 1,
     "\n*** FAULT - cannot write the output file /dev/full ***\n"},
};
// clang-format on

// A failed case is named by its words, not by its bytes.
void PrintTo(const EdgeCase& c, std::ostream* out) { *out << c.name; }

class Edges : public testing::TestWithParam<EdgeCase> {};

TEST_P(Edges, EndAsStatedAndLeaveEveryFileAsStated) {
  const EdgeCase& c = GetParam();
  if (c.needs == Needs::NonRoot && kvalo::harness::runningAsRoot())
    GTEST_SKIP() << "root writes a read-only file";
  Sandbox box;
  makeFixture(box, c.fixture);
  if (c.prepare) c.prepare(box);
  std::map<std::string, std::string> before = filesIn(box);

  const Outcome outcome = box.run({{"", nullptr, c.replies}}, c.inputEnd, c.standardOutput,
                                  c.arguments, c.standardInput);
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(outcome.err, c.err);
  EXPECT_EQ(masked(outcome.out), c.out);

  fs::permissions(box.dir(), fs::perms::owner_all, fs::perm_options::add);
  std::map<std::string, std::string> after = filesIn(box);
  for (const Left& left : c.left) {
    SCOPED_TRACE(left.name);
    ASSERT_TRUE(after.contains(left.name)) << "the run left no " << left.name;
    EXPECT_EQ(masked(after[left.name]), masked(bytesOf(left, c.fixture)));
    after.erase(left.name);
    before.erase(left.name);
  }
  // Every other file is as it was, and there is no other.
  EXPECT_EQ(after, before);
}

std::string nameOf(const testing::TestParamInfo<EdgeCase>& info) {
  std::string name;
  for (const char c : std::string(info.param.name))
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  return std::to_string(info.index) + "_" + name.substr(0, 40);
}

INSTANTIATE_TEST_SUITE_P(Cases, Edges, testing::ValuesIn(CASES), nameOf);

}  // namespace
