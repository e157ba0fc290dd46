// A table's row is the analysis of its counts: over whole designs, the CSV
// file of `kvalo table` is byte for byte that of a data file holding every
// outcome of the design as a data set, in the published tables' order, and
// each line of the table's report gives the same reported result.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "harness/harness.h"

namespace {

using kvalo::harness::Sandbox;
using Arguments = std::vector<std::string>;

struct Design {
  std::vector<std::string> sizes;  // as typed
  std::vector<int> tested;
  Arguments options;  // the mode, the level and the units, the same for both runs
};

std::string joined(const std::vector<std::string>& items, const std::string& separator) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) text += (i > 0 ? separator : "") + items[i];
  return text;
}

// The data file of every outcome, the last size's count changing fastest,
// each labelled by its counts as the tables name it.
std::string dataFileOf(const Design& design) {
  const std::size_t K = design.sizes.size();
  std::vector<int> positive(K, 0);
  std::string text;
  for (;;) {
    std::vector<std::string> counts, tested;
    for (std::size_t i = 0; i < K; ++i) {
      counts.push_back(std::to_string(positive[i]));
      tested.push_back(std::to_string(design.tested[i]));
    }
    text += joined(counts, "-") + "\n" + std::to_string(K) + "\n" + joined(design.sizes, " ") +
            "\n" + joined(counts, " ") + "\n" + joined(tested, " ") + "\n:\n";
    std::size_t i = K;
    while (i > 0 && positive[i - 1] == design.tested[i - 1]) positive[--i] = 0;
    if (i == 0) return text;
    ++positive[i - 1];
  }
}

// The reported column of each CSV row, after the header.
std::vector<std::string> reportedColumn(const std::string& csv) {
  std::istringstream lines(csv);
  std::string line;
  std::getline(lines, line);
  std::size_t column = 0;
  for (std::size_t at = 0; at < line.find(",reported,"); at = line.find(',', at + 1)) ++column;
  std::vector<std::string> reported;
  while (std::getline(lines, line)) {
    std::size_t start = 0;
    for (std::size_t k = 0; k < column; ++k) start = line.find(',', start) + 1;
    reported.push_back(line.substr(start, line.find(',', start) - start));
  }
  return reported;
}

// The result column of the report's outcome lines, its blanks taken out:
// each line between the two rules after the head.
std::vector<std::string> resultColumn(const std::string& report, std::size_t positivesWidth) {
  std::istringstream lines(report);
  std::vector<std::string> results;
  int rules = 0;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 60 && line.find_first_not_of('-', 1) == std::string::npos) {
      ++rules;
      continue;
    }
    if (rules != 2) continue;
    std::string result = line.substr(1 + positivesWidth + 2, 15);
    std::erase(result, ' ');
    results.push_back(result);
  }
  return results;
}

TEST(TableCsv, RowsAreTheDataFilesRowsOverWholeDesigns) {
  const Design designs[] = {
      {{"0.1", "0.01", "0.001"},
       {5, 5, 5},
       {"--density", "--per", "100", "--unit", "g", "-l", "99"}},
      {{"100", "10", "1"}, {4, 6, 2}, {}},  // seeds, different numbers tested, per seed
      {{"10"}, {1}, {"--density"}},         // a single sample: no bound for either outcome
      {{"1", "0.5", "0.25", "0.125"}, {2, 2, 2, 2}, {"--density", "--digits", "4"}},
  };
  for (const Design& design : designs) {
    SCOPED_TRACE(joined(design.sizes, ","));
    const Sandbox sandbox;
    sandbox.write("design.dat", dataFileOf(design));
    Arguments fromFile = design.options;
    fromFile.insert(fromFile.end(), {"--csv", "file.csv", "-o", "file.out", "design.dat"});
    const kvalo::harness::Outcome file = sandbox.run("", fromFile);
    ASSERT_EQ(file.status, 0) << file.err;

    std::vector<std::string> tested;
    for (const int n : design.tested) tested.push_back(std::to_string(n));
    Arguments table = {"table", "--sizes", joined(design.sizes, ","), "--tested",
                       joined(tested, ",")};
    table.insert(table.end(), design.options.begin(), design.options.end());
    table.insert(table.end(), {"--csv", "table.csv", "-o", "table.out"});
    const kvalo::harness::Outcome run = sandbox.run("", table);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, file.err) << "the same warnings";

    const std::string csv = sandbox.read("table.csv");
    EXPECT_TRUE(csv == sandbox.read("file.csv")) << csv.substr(0, 2000);
    const std::vector<std::string> reported = reportedColumn(csv);
    std::size_t positivesWidth = std::max<std::size_t>(4 * design.sizes.size(), 8);
    const std::vector<std::string> results =
        resultColumn(sandbox.read("table.out"), positivesWidth);
    ASSERT_EQ(results.size(), reported.size());
    for (std::size_t i = 0; i < results.size(); ++i)
      EXPECT_EQ(results[i], reported[i].empty() ? "none" : reported[i]) << "outcome " << i + 1;
  }
}

// The fields of a CSV line; no field of these rows is quoted.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
    fields.push_back(line.substr(start, comma - start));
  fields.push_back(line.substr(start));
  return fields;
}

// The three-tube table's CSV file against its golden file: the texts to the
// letter, the numbers to 1 part in 10^12, as another system's exp and log
// may move their last digits.
TEST(TableCsv, ThreeTubesAsTheGoldenFileGivesThem) {
  const Sandbox sandbox;
  const kvalo::harness::Outcome run =
      sandbox.run("", {"table", "--density", "--sizes", "0.1,0.01,0.001", "--tested", "3", "--unit",
                       "g", "--csv", "three_tubes.csv", "-o", "three_tubes.out"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream expected(kvalo::harness::contentOf(std::filesystem::path(KVALO_SOURCE_DIR) /
                                                        "tests" / "csv" / "three_tubes_table.csv"));
  std::istringstream actual(sandbox.read("three_tubes.csv"));
  int lines = 0;
  for (std::string want, got; std::getline(expected, want);) {
    ASSERT_TRUE(std::getline(actual, got)) << "line " << lines + 1;
    ++lines;
    const std::vector<std::string> wanted = fieldsOf(want);
    const std::vector<std::string> gotten = fieldsOf(got);
    ASSERT_EQ(gotten.size(), wanted.size()) << got;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      if (gotten[i] == wanted[i]) continue;
      char* end = nullptr;
      const double a = std::strtod(wanted[i].c_str(), &end);
      ASSERT_TRUE(*end == '\0' && !wanted[i].empty()) << wanted[i] << " in " << want;
      const double b = std::strtod(gotten[i].c_str(), &end);
      ASSERT_TRUE(*end == '\0' && !gotten[i].empty()) << gotten[i] << " in " << got;
      EXPECT_NEAR(b, a, 1e-12 * std::abs(a)) << "field " << i + 1 << " of " << want;
    }
  }
  EXPECT_EQ(lines, 65);  // the header and the 64 outcomes
  std::string more;
  EXPECT_FALSE(std::getline(actual, more)) << more;
}

}  // namespace
