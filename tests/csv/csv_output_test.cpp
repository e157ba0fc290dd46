// The CSV file of a whole run beside its report: every number the report
// prints is the CSV value written by the report's own writers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "float32.h"
#include "harness/harness.h"
#include "io/channel_testing.h"
#include "report/report.h"
#include "report/summary.h"
#include "report/summary_store.h"

namespace kvalo {
namespace {

namespace fs = std::filesystem;

constexpr const char* HEADER_LINE =
    "label,mode,confidence_percent,sizes,tested_total,positive_total,case,lambda,lambda_lower,"
    "lambda_upper,proportion,proportion_lower,proportion_upper,chi_squared,df,p_value,"
    "rarity_index,lambda_adjusted,proportion_firth,lambda_wald_lower,lambda_wald_upper,data_set,"
    "reported,censored,reported_value,reported_lower,reported_upper,per_amount,unit,"
    "sensitivity,specificity";

// Five data sets: the three cases, a fit with P below 0.001 and one of a
// single size; the first label holds a comma and quotes.
constexpr const char* LOTS =
    "Lot 7, \"B\" seeds\n"
    "3\n1 5 10\n1 4 7\n20 20 20\n:\n"
    "Clean lot\n"
    "3\n1 5 10\n0 0 0\n20 20 20\n:\n"
    "Heavy lot\n"
    "2\n5 10\n10 10\n10 10\n:\n"
    "Misfit\n"
    "3\n1 5 10\n10 0 10\n10 10 10\n:\n"
    "Single size\n"
    "1\n10\n3\n10\n:\n";

constexpr const char* RULE_49 = " -------------------------------------------------";
constexpr const char* RULE_52 = " ----------------------------------------------------";

using harness::contentOf;

std::string withoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

/// The lines of a file with CR LF line ends.
std::vector<std::string> reportLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(withoutTrailingBlanks(text.substr(start, end - start)));
  EXPECT_EQ(start, text.size()) << "text after the last line end";
  return lines;
}

/// The lines of a report but its header's time line, which may fall in
/// another minute from one run to the next.
std::vector<std::string> reportLinesBesideTheTime(const std::string& report) {
  std::vector<std::string> lines = reportLines(report);
  std::erase_if(lines, [](const std::string& l) { return l.starts_with(" Time: "); });
  return lines;
}

using Record = std::vector<std::string>;

/// The records of a CSV text with LF line ends, quoted fields unquoted.
std::vector<Record> parseCsv(const std::string& text) {
  std::vector<Record> records;
  Record record;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field += c;
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      record.push_back(field);
      field.clear();
    } else if (c == '\n') {
      record.push_back(field);
      field.clear();
      records.push_back(record);
      record.clear();
    } else {
      EXPECT_NE(c, '\r') << "a CR outside quotes";
      field += c;
    }
  }
  EXPECT_FALSE(quoted);
  EXPECT_TRUE(record.empty() && field.empty()) << "the last record has no line end";
  return records;
}

/// One data row by column name.
struct Row {
  const Record& record;
  const Record& header;
  const std::string& text(const char* column) const {
    for (std::size_t i = 0; i < header.size(); ++i)
      if (header[i] == column) return record.at(i);
    ADD_FAILURE() << "no column " << column;
    return record.at(0);
  }
  bool empty(const char* column) const { return text(column).empty(); }
  double number(const char* column) const {
    const std::string& field = text(column);
    EXPECT_FALSE(field.empty()) << column;
    char* end = nullptr;
    const double value = std::strtod(field.c_str(), &end);
    EXPECT_EQ(*end, '\0') << column << " = " << field;
    return value;
  }
  int integer(const char* column) const { return static_cast<int>(number(column)); }
};

struct RunResult {
  int status = -1;
  std::string out, err, report, csv;
};

class CsvOutput : public ::testing::Test {
 protected:
  fs::path path(const char* name) const { return sandbox_.path(name); }
  void write(const char* name, const std::string& bytes) const { sandbox_.write(name, bytes); }

  /// Runs kvalo in the test's directory with the replies on standard input.
  RunResult runKvalo(const std::vector<std::string>& arguments, const std::string& replies) {
    const harness::Outcome outcome = sandbox_.run(replies, arguments);
    RunResult result;
    result.status = outcome.status;
    result.out = outcome.out;
    result.err = outcome.err;
    result.report = contentOf(path("lots.out"));
    result.csv = contentOf(path("lots.csv"));
    return result;
  }

 private:
  harness::Sandbox sandbox_;
};

EstimationMode modeOf(const Row& row) {
  return row.text("mode") == "density" ? EstimationMode::Density : EstimationMode::SeedProportion;
}

/// Whether the row's data set was analysed under an imperfect test.
bool underAnImperfectTest(const Row& row) {
  return row.number("sensitivity") != 1 || row.number("specificity") != 1;
}

/// The estimate and limits of a row in the units its report prints; under an
/// imperfect test a lower limit of 0 and an upper one of infinity (no number)
/// or a proportion of 1 are ends the interval reaches.
Shown reportedOf(const Row& row) {
  const std::string& caseText = row.text("case");
  Shown reported;
  reported.estimateCase = caseText == "zero_estimate"       ? EstimateCase::ZeroEstimate
                          : caseText == "infinite_estimate" ? EstimateCase::InfiniteEstimate
                                                            : EstimateCase::Normal;
  const bool density = modeOf(row) == EstimationMode::Density;
  const char* estimate = density ? "lambda" : "proportion";
  const char* lower = density ? "lambda_lower" : "proportion_lower";
  const char* upper = density ? "lambda_upper" : "proportion_upper";
  if (reported.estimateCase == EstimateCase::Normal) reported.estimate = row.number(estimate);
  if (!row.empty(lower)) reported.lower = row.number(lower);
  if (!row.empty(upper)) reported.upper = row.number(upper);
  if (underAnImperfectTest(row)) {
    reported.lowerAtEnd = reported.lower == 0.0;
    reported.upperAtEnd =
        row.empty("lambda_upper") && reported.estimateCase != EstimateCase::InfiniteEstimate;
  }
  return reported;
}

/// The lines a recorder took, as the report file holds them.
std::vector<std::string> recorded(const LineRecorder& recorder, const LineRecorder& faults) {
  EXPECT_EQ(faults.lines, std::vector<std::string>{});
  std::vector<std::string> lines;
  for (const std::string& line : recorder.lines) lines.push_back(withoutTrailingBlanks(line));
  return lines;
}

/// The estimate lines and the goodness-of-fit line of a data set's report,
/// written by the report's own writers from its CSV row.
std::vector<std::string> expectedEstimateLines(const Row& row) {
  LineRecorder lines;
  LineRecorder faults;
  writeEstimateLines(lines, faults, modeOf(row), reportedOf(row), row.number("confidence_percent"));
  if (row.empty("df")) {
    writeNoGoodnessOfFit(lines);
  } else {
    // The classic P is 32-bit; an imperfect test's report takes the accurate one.
    const double P = row.number("p_value");
    writeGoodnessOfFit(lines, row.number("chi_squared"), row.integer("df"),
                       underAnImperfectTest(row) ? P : toFloat32(P));
  }
  return recorded(lines, faults);
}

/// A data set's row of the summary table, written by the summary's own writer
/// from its CSV row: a summary of that one row, without its heading and rule.
std::string expectedSummaryLine(const Row& row) {
  SummaryStore store;
  store.append(summaryEntryOf(row.text("label"), reportedOf(row)));
  LineRecorder lines;
  LineRecorder faults;
  writeSummary(lines, faults, modeOf(row), store);
  const std::vector<std::string> summary = recorded(lines, faults);
  return summary.at(summary.size() - 2);
}

/// Compares the report with the CSV rows: each data set's estimate and
/// goodness-of-fit lines, and its summary row.
void expectReportMatches(const std::vector<std::string>& report, const std::vector<Record>& csv) {
  std::size_t at = 0;
  for (std::size_t r = 1; r < csv.size(); ++r) {
    const Row row{csv[r], csv[0]};
    const std::string labelLine = " " + row.text("label");
    SCOPED_TRACE(labelLine);
    while (at < report.size() && report[at] != labelLine) ++at;
    ASSERT_LT(at, report.size()) << "no report block";
    for (int rules = 0; rules < 3; ++at)
      if (report.at(at) == RULE_49) ++rules;
    EXPECT_EQ(report.at(at), "");  // after the table's closing rule
    for (const std::string& expected : expectedEstimateLines(row))
      EXPECT_EQ(report.at(++at), expected);
  }
  for (int rules = 0; rules < 2; ++at)
    if (report.at(at) == RULE_52) ++rules;
  for (std::size_t r = 1; r < csv.size(); ++r)
    EXPECT_EQ(report.at(at++), expectedSummaryLine(Row{csv[r], csv[0]}));
  EXPECT_EQ(report.at(at), RULE_52);
}

TEST_F(CsvOutput, HoldsTheValuesBehindTheReportInBothModes) {
  write("lots.dat", LOTS);
  const RunResult seeds = runKvalo({"--csv", "lots.csv"}, "lots.dat\nlots.out\n95\n");
  ASSERT_EQ(seeds.status, 0) << seeds.err;
  const std::vector<std::string> seedReport = reportLines(seeds.report);
  const std::vector<Record> seedCsv = parseCsv(seeds.csv);

  const RunResult density = runKvalo({"--csv", "lots.csv"}, "lots.dat\nlots.out\n-95\n");
  ASSERT_EQ(density.status, 0) << density.err;
  const std::vector<std::string> densityReport = reportLines(density.report);
  const std::vector<Record> densityCsv = parseCsv(density.csv);

  ASSERT_EQ(seedCsv.size(), 6u);
  ASSERT_EQ(densityCsv.size(), 6u);
  {
    SCOPED_TRACE("seed proportion");
    expectReportMatches(seedReport, seedCsv);
  }
  {
    SCOPED_TRACE("density");
    expectReportMatches(densityReport, densityCsv);
  }

  // What the data alone decide, and which fields stay empty.
  const struct {
    const char* label;
    const char* sizesAndTotals;  // sizes, tested_total, positive_total
    const char* estimateCase;
  } rows[] = {
      {"Lot 7, \"B\" seeds", "3,60,12", "normal"},   {"Clean lot", "3,60,0", "zero_estimate"},
      {"Heavy lot", "2,20,20", "infinite_estimate"}, {"Misfit", "3,30,20", "normal"},
      {"Single size", "1,10,3", "normal"},
  };
  EXPECT_EQ(seeds.csv.substr(0, seeds.csv.find('\n')), HEADER_LINE);
  EXPECT_EQ(density.csv.substr(0, density.csv.find('\n')), HEADER_LINE);
  for (const std::vector<Record>* csv : {&seedCsv, &densityCsv}) {
    const bool isDensity = csv == &densityCsv;
    for (std::size_t r = 0; r < std::size(rows); ++r) {
      const Row row{(*csv)[r + 1], (*csv)[0]};
      SCOPED_TRACE(rows[r].label);
      EXPECT_EQ(row.text("label"), rows[r].label);
      EXPECT_EQ(row.text("data_set"), std::to_string(r + 1));
      EXPECT_EQ(row.text("mode"), isDensity ? "density" : "seed_proportion");
      EXPECT_EQ(row.text("confidence_percent"), "95");
      EXPECT_EQ(
          row.text("sizes") + "," + row.text("tested_total") + "," + row.text("positive_total"),
          rows[r].sizesAndTotals);
      EXPECT_EQ(row.text("case"), rows[r].estimateCase);
      const std::string estimateCase = rows[r].estimateCase;
      EXPECT_EQ(row.empty("lambda"), estimateCase == "infinite_estimate");
      // Without positives the lower limit is 0, as the report gives it.
      EXPECT_EQ(row.text("lambda_lower") == "0", estimateCase == "zero_estimate");
      EXPECT_EQ(row.empty("lambda_upper"), estimateCase == "infinite_estimate");
      EXPECT_EQ(row.empty("proportion"), isDensity);
      EXPECT_EQ(row.empty("proportion_lower"), isDensity);
      if (!isDensity) {
        EXPECT_EQ(row.text("proportion_lower") == "0", estimateCase == "zero_estimate");
      }
      EXPECT_EQ(row.empty("proportion_upper"), isDensity || estimateCase == "infinite_estimate");
      const bool oneRow = row.text("sizes") == "1";
      EXPECT_EQ(row.empty("chi_squared"), oneRow);
      EXPECT_EQ(row.empty("df"), oneRow);
      EXPECT_EQ(row.empty("p_value"), oneRow);
      EXPECT_FALSE(row.empty("rarity_index"));
      EXPECT_EQ(row.empty("lambda_adjusted"), estimateCase == "infinite_estimate");
      EXPECT_EQ(row.empty("proportion_firth"), isDensity);
      EXPECT_EQ(row.empty("lambda_wald_lower"), estimateCase != "normal");
      EXPECT_EQ(row.empty("lambda_wald_upper"), estimateCase != "normal");
      // The mode changes the wording, never the estimation.
      const Row other{seedCsv[r + 1], seedCsv[0]};
      for (const char* column :
           {"lambda", "lambda_lower", "lambda_upper", "chi_squared", "df", "p_value",
            "rarity_index", "lambda_adjusted", "lambda_wald_lower", "lambda_wald_upper"})
        EXPECT_EQ(row.text(column), other.text(column)) << column;
    }
  }
  EXPECT_EQ((Row{seedCsv[2], seedCsv[0]}.text("lambda")), "0");
  EXPECT_EQ((Row{seedCsv[2], seedCsv[0]}.text("proportion")), "0");
  EXPECT_EQ((Row{seedCsv[3], seedCsv[0]}.text("proportion")), "1");
  EXPECT_LT((Row{seedCsv[4], seedCsv[0]}.number("p_value")), 0.001);  // the other fit line
  // The figures are the accurate ones: the clean lot's upper limit is
  // -ln(0.05) / (20 (1 + 5 + 10)) to the last bits (the classic limit is
  // -ln(1 - 0.9499999787658453) / 320, 7e-9 below), and its fit is exact.
  const Row clean{seedCsv[2], seedCsv[0]};
  EXPECT_NEAR(clean.number("lambda_upper"), -std::log(0.05) / 320, 1e-17);
  EXPECT_EQ(clean.text("chi_squared"), "0");
  EXPECT_EQ(clean.text("p_value"), "1");
  EXPECT_EQ(clean.text("rarity_index"), "1");
  EXPECT_EQ(clean.text("lambda_adjusted"), "0");
  // The misfit: 10 of 10, 0 of 10 and 10 of 10 at sizes 1, 5 and 10 cannot happen together.
  EXPECT_LT((Row{seedCsv[4], seedCsv[0]}.number("rarity_index")), 1e-4);
}

// Under an imperfect test the report shows the accurate figures: every number
// it prints is again the CSV value, the cases and the ends of the intervals
// those of the model, and the columns name the test.
TEST_F(CsvOutput, UnderAnImperfectTestTheReportShowsTheCsvValues) {
  write("lots.dat", std::string(LOTS) + "Near SE\n1\n5\n17\n20\n:\n");
  for (const char* mode : {"--seeds", "--density"}) {
    SCOPED_TRACE(mode);
    const RunResult run = runKvalo({"--sensitivity", "0.9", "--specificity", "0.95", mode, "--csv",
                                    "lots.csv", "-o", "lots.out", "lots.dat"},
                                   "");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> report = reportLines(run.report);
    const std::vector<Record> csv = parseCsv(run.csv);
    ASSERT_EQ(csv.size(), 7u);
    EXPECT_EQ(report.at(6), " Test sensitivity = 0.9, specificity = 0.95");
    expectReportMatches(report, csv);
    // The misfit's likelihood is highest at infinity under this test.
    const char* cases[] = {"normal", "zero_estimate", "infinite_estimate", "infinite_estimate",
                           "normal", "normal"};
    for (std::size_t r = 1; r < csv.size(); ++r) {
      const Row row{csv[r], csv[0]};
      EXPECT_EQ(row.text("case"), cases[r - 1]) << row.text("label");
      EXPECT_EQ(row.text("sensitivity"), "0.9");
      EXPECT_EQ(row.text("specificity"), "0.95");
    }
    // 17 of 20 under SE 0.9: the likelihood at infinity stays within the
    // level's drop, and the interval reaches it.
    const Row nearSE{csv[6], csv[0]};
    EXPECT_TRUE(nearSE.empty("lambda_upper"));
    if (std::string(mode) == "--seeds") {
      EXPECT_EQ(nearSE.text("proportion_upper"), "1");
    }
  }
}

// A table's own sensitivity and specificity are its data set's test, an
// empty cell taking the run's; its block names it where it is not the run's,
// and a pair that cannot tell the density is a fault of the data.
TEST_F(CsvOutput, ADataSetsOwnTestFromItsTable) {
  write("table.csv",
        "label,size,tested,positive,sensitivity,specificity\n"
        "Lot A,5,20,10,0.9,0.95\nLot A,10,20,15,0.9,0.95\n"
        "Lot B,5,20,10,,\nLot B,10,20,15,,\n");
  const RunResult run =
      runKvalo({"--sensitivity", "0.95", "--csv", "lots.csv", "-o", "lots.out", "table.csv"}, "");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Record> csv = parseCsv(run.csv);
  ASSERT_EQ(csv.size(), 3u);
  const Row a{csv[1], csv[0]};
  const Row b{csv[2], csv[0]};
  EXPECT_EQ(a.text("sensitivity") + "," + a.text("specificity"), "0.9,0.95");
  EXPECT_EQ(b.text("sensitivity") + "," + b.text("specificity"), "0.95,1");
  const std::vector<std::string> report = reportLines(run.report);
  EXPECT_EQ(std::count(report.begin(), report.end(), " Test sensitivity = 0.95, specificity = 1"),
            1);  // after the header
  EXPECT_EQ(std::count(report.begin(), report.end(), " Test sensitivity = 0.9, specificity = 0.95"),
            1);  // after Lot A's figures
  expectReportMatches(report, csv);

  write("table.csv", "label,size,tested,positive,sensitivity,specificity\nLot C,5,20,10,0.5,0.5\n");
  const RunResult fault = runKvalo({"-o", "lots.out", "table.csv"}, "");
  EXPECT_EQ(fault.status, 1);
  EXPECT_EQ(fault.err,
            "\n*** FAULT - data set Lot C: sensitivity 0.5 with specificity 0.5 cannot tell the "
            "density ***\n"
            "            (SE + SP must exceed 1)\n");

  // A label whose 65th byte falls inside a character is named up to the character before it.
  const std::string longLabel = std::string(64, 'L') + "\xC3\xA9t\xC3\xA9";
  write("table.csv",
        "label,size,tested,positive,sensitivity,specificity\n" + longLabel + ",5,20,10,0.5,0.5\n");
  const RunResult cut = runKvalo({"-o", "lots.out", "table.csv"}, "");
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.err, "\n*** FAULT - data set " + std::string(64, 'L') +
                         ": sensitivity 0.5 with specificity 0.5 cannot tell the density ***\n"
                         "            (SE + SP must exceed 1)\n");
}

// SE = SP = 1 given is the perfect test unnamed: the same report and CSV, byte for byte.
TEST_F(CsvOutput, APerfectTestNamedChangesNothing) {
  write("lots.dat", LOTS);
  const RunResult named = runKvalo(
      {"--sensitivity=1", "--specificity=1", "--csv", "lots.csv", "-o", "lots.out", "lots.dat"},
      "");
  const RunResult unnamed = runKvalo({"--csv", "lots.csv", "-o", "lots.out", "lots.dat"}, "");
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.csv, unnamed.csv);
  EXPECT_EQ(reportLinesBesideTheTime(named.report), reportLinesBesideTheTime(unnamed.report));
  const std::vector<Record> csv = parseCsv(named.csv);
  for (std::size_t r = 1; r < csv.size(); ++r) {
    const Row row{csv[r], csv[0]};
    EXPECT_EQ(row.text("sensitivity") + "," + row.text("specificity"), "1,1");
  }
}

// The reported columns of the golden report's file (reported_per_100_ml): the
// figures the report rounds, in the units, beside the ones they come from.
TEST_F(CsvOutput, ReportsInTheLabsUnitsWithTheCensoringOfThePublishedTables) {
  write("lots.dat", harness::contentOf(fs::path(KVALO_SOURCE_DIR) / "tests" / "end_to_end" /
                                       "reported_per_100_ml" / "input" / "tubes.dat"));
  const RunResult result = runKvalo({"--density", "--per", "100", "--unit", "mL", "-o", "lots.out",
                                     "--csv", "lots.csv", "lots.dat"},
                                    "");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  const std::vector<Record> csv = parseCsv(result.csv);
  ASSERT_EQ(csv.size(), 4u);
  const struct {
    const char* reported;
    const char* censored;
    double value;  // per 100 mL, from the published tables' neighbours where censored
    bool hasLower, hasUpper;
  } rows[] = {
      {"330", "", 329.06, true, true},          // 5-1-0
      {"<18", "below", 18.034, true, true},     // 0-0-1 at 1, 0.1 and 0.01 mL; lower end 0
      {">16000", "above", 16094, true, false},  // 5-5-4
  };
  for (std::size_t r = 0; r < std::size(rows); ++r) {
    const Row row{csv[r + 1], csv[0]};
    SCOPED_TRACE(row.text("label"));
    EXPECT_EQ(row.text("reported"), rows[r].reported);
    EXPECT_EQ(row.text("censored"), rows[r].censored);
    EXPECT_NEAR(row.number("reported_value"), rows[r].value, 5e-5 * rows[r].value);
    EXPECT_EQ(row.text("per_amount"), "100");
    EXPECT_EQ(row.text("unit"), "mL");
    // The interval's ends, the one-sided limit of a censored result and the
    // 0 of one without positives included, are the density's own, scaled.
    EXPECT_EQ(row.empty("reported_lower"), !rows[r].hasLower);
    EXPECT_EQ(row.empty("reported_upper"), !rows[r].hasUpper);
    if (rows[r].hasLower) {
      EXPECT_EQ(row.number("reported_lower"), row.number("lambda_lower") * 100);
    }
    if (rows[r].hasUpper) {
      EXPECT_EQ(row.number("reported_upper"), row.number("lambda_upper") * 100);
    }
  }
  EXPECT_EQ((Row{csv[1], csv[0]}.number("reported_value")),
            (Row{csv[1], csv[0]}.number("lambda")) * 100);

  // Without the options: per 1 of a unit not named, to 2 digits; in seed mode
  // per seed, the bound a proportion.
  const RunResult plain =
      runKvalo({"--density", "-o", "lots.out", "--csv", "lots.csv", "lots.dat"}, "");
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::vector<Record> plainCsv = parseCsv(plain.csv);
  const Row first{plainCsv[1], plainCsv[0]};
  EXPECT_EQ(first.text("reported"), "3.3");
  EXPECT_EQ(first.text("per_amount") + "," + first.text("unit"), "1,");
  const RunResult seeds = runKvalo({"-o", "lots.out", "--csv", "lots.csv", "lots.dat"}, "");
  ASSERT_EQ(seeds.status, 0) << seeds.err;
  const std::vector<Record> seedCsv = parseCsv(seeds.csv);
  const Row clean{seedCsv[2], seedCsv[0]};
  EXPECT_EQ(clean.text("reported"), "<0.17");  // 1 - e^-0.18034 = 0.165
  EXPECT_EQ(clean.text("per_amount") + "," + clean.text("unit"), "1,seeds");
  EXPECT_EQ(clean.number("reported_upper"), clean.number("proportion_upper"));
}

TEST_F(CsvOutput, ChangesNothingElseTheRunWrites) {
  write("lots.dat", LOTS);
  const RunResult with = runKvalo({"--csv", "lots.csv"}, "lots.dat\nlots.out\n95\n");
  fs::remove(path("lots.csv"));
  const RunResult without = runKvalo({}, "lots.dat\nlots.out\n95\n");
  EXPECT_EQ(without.csv, "");
  EXPECT_EQ(with.status, without.status);
  EXPECT_EQ(with.out, without.out);
  EXPECT_EQ(with.err, without.err);
  EXPECT_EQ(reportLinesBesideTheTime(with.report), reportLinesBesideTheTime(without.report));
}

// --interval appends each method's columns after the others, which stay as
// they were: lambda's (Wald's are in the header already), then the
// proportion's, empty in density mode and where a case has no such limit
// (the lower end 0 without a positive sample, as the likelihood ratio's).
TEST_F(CsvOutput, IntervalMethodsAppendTheirColumns) {
  write("lots.dat", LOTS);
  const std::vector<std::string> methods = {"--interval", "exact,wald,skew-score", "--csv",
                                            "lots.csv"};
  const std::string columns =
      ",lambda_exact_lower,lambda_exact_upper,lambda_skew_score_lower,lambda_skew_score_upper,"
      "proportion_exact_lower,proportion_exact_upper,proportion_wald_lower,proportion_wald_upper,"
      "proportion_skew_score_lower,proportion_skew_score_upper";
  for (const char* level : {"95", "-95"}) {
    SCOPED_TRACE(level);
    const std::string replies = std::string("lots.dat\nlots.out\n") + level + "\n";
    const RunResult plain = runKvalo({"--csv", "lots.csv"}, replies);
    const RunResult with = runKvalo(methods, replies);
    ASSERT_EQ(with.status, 0) << with.err;
    const std::vector<Record> csv = parseCsv(with.csv);
    ASSERT_EQ(csv.size(), 6u);
    EXPECT_EQ(with.csv.substr(0, with.csv.find('\n')), HEADER_LINE + columns);
    // Every row begins as it did without the methods.
    const std::vector<Record> before = parseCsv(plain.csv);
    for (std::size_t r = 1; r < csv.size(); ++r)
      EXPECT_EQ(Record(csv[r].begin(), csv[r].begin() + static_cast<long>(before[r].size())),
                before[r]);
    for (std::size_t r = 1; r < csv.size(); ++r) {
      const Row row{csv[r], csv[0]};
      SCOPED_TRACE(row.text("label"));
      const std::string& caseText = row.text("case");
      // Without a positive sample the lower end is 0, as lambda_lower's.
      if (caseText == "zero_estimate") {
        EXPECT_EQ(row.number("lambda_exact_lower"), 0);
      } else {
        EXPECT_GT(row.number("lambda_exact_lower"), 0);
      }
      EXPECT_EQ(row.empty("lambda_exact_upper"), caseText == "infinite_estimate");
      EXPECT_EQ(row.empty("lambda_skew_score_lower"), caseText != "normal");
      if (modeOf(row) == EstimationMode::Density) {
        for (const char* column : {"proportion_exact_lower", "proportion_exact_upper",
                                   "proportion_wald_lower", "proportion_wald_upper"})
          EXPECT_TRUE(row.empty(column)) << column;
        continue;
      }
      // Each proportion is 1 - e^-lambda of its limit.
      for (const auto& [lambda, proportion] :
           {std::pair{"lambda_exact_lower", "proportion_exact_lower"},
            {"lambda_exact_upper", "proportion_exact_upper"},
            {"lambda_wald_lower", "proportion_wald_lower"},
            {"lambda_wald_upper", "proportion_wald_upper"},
            {"lambda_skew_score_lower", "proportion_skew_score_lower"}}) {
        EXPECT_EQ(row.empty(lambda), row.empty(proportion)) << proportion;
        if (!row.empty(lambda)) {
          EXPECT_NEAR(row.number(proportion), -std::expm1(-row.number(lambda)),
                      1e-15 * row.number(proportion))
              << proportion;
        }
      }
    }
  }
}

// The rows wait in a buffer; a fault half-way through a file of many
// buffers' worth still leaves every row before it on disk, byte for byte as
// a run on those data sets alone writes them, and none after it.
TEST_F(CsvOutput, AFaultMidFileLeavesTheRowsOfTheDataSetsReported) {
  std::string before;
  for (int i = 0; i < 1500; ++i)
    before += "Lot " + std::to_string(i) + "\n3\n1 5 10\n" + std::to_string(i % 5) + " " +
              std::to_string(i % 11) + " " + std::to_string(i % 17) + "\n20 20 20\n:\n";
  const std::string faulty = "Faulty\n1\n10\n11\n10\n:\n";  // more positive than tested
  write("lots.dat", before);
  const RunResult complete = runKvalo({"--csv", "lots.csv"}, "lots.dat\nlots.out\n95\n");
  ASSERT_EQ(complete.status, 0) << complete.err;
  ASSERT_GT(complete.csv.size(), 200000u);  // several buffers
  fs::remove(path("lots.csv"));

  write("lots.dat", before + faulty + before);
  const RunResult result = runKvalo({"--csv", "lots.csv"}, "lots.dat\nlots.out\n95\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("*** FAULT"), std::string::npos) << result.err;
  EXPECT_TRUE(result.csv == complete.csv)
      << result.csv.size() << " bytes, not " << complete.csv.size();
}

TEST_F(CsvOutput, MustNotBeTheDataFileOrTheOutputFile) {
  const struct {
    const char* csv;
    const char* replies;
    const char* fault;
  } cases[] = {
      {"lots.dat", "lots.dat\nlots.out\n95\n",
       "\n*** FAULT - CSV file must differ from the data file ***\n"},
      {"./lots.dat", "lots.dat\n*\n95\n",
       "\n*** FAULT - CSV file must differ from the data file ***\n"},
      {"lots.out", "lots.dat\nlots.out\n95\n",
       "\n*** FAULT - CSV file must differ from the output file ***\n"},
      {"LOTS.OUT", "lots.dat\nLOTS\n95\n",  // the output name's own extension
       "\n*** FAULT - CSV file must differ from the output file ***\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.csv);
    write("lots.dat", LOTS);
    const RunResult result = runKvalo({"--csv", c.csv}, c.replies);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.fault);
    EXPECT_EQ(contentOf(path("lots.dat")), LOTS);
  }
}

TEST_F(CsvOutput, AFileThatCannotBeWrittenEndsTheRunWithExitStatus1) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  write("lots.dat", LOTS);
  fs::create_symlink("/dev/full", path("full.csv"));
  const RunResult result = runKvalo({"--csv", "full.csv"}, "lots.dat\nlots.out\n95\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "\n*** FAULT - cannot write the CSV file full.csv ***\n");
}

}  // namespace
}  // namespace kvalo
