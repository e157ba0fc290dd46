/*
 * Tests the CSV output from the inside out: single fields and numbers, a whole record from a row
 * filled by hand, the row built from an analysis, and last the file on disk. Most expected lines
 * are spelled out in full, so that a value in the wrong column shows as well as a wrong value. The
 * file tests work in a directory of their own, made before each test and removed after it, and
 * collect the raised fault lines with faultLinesOf.
 */
#include "report/csv.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "fault_testing.h"

namespace kvalo {
namespace {

namespace fs = std::filesystem;

// Written out again instead of taken from CSV_HEADER, so that a renamed or moved column fails the
// file tests. It has no method columns, as no test here asks for methods.
constexpr const char* HEADER_LINE =
    "label,mode,confidence_percent,sizes,tested_total,positive_total,case,lambda,lambda_lower,"
    "lambda_upper,proportion,proportion_lower,proportion_upper,chi_squared,df,p_value,"
    "rarity_index,lambda_adjusted,proportion_firth,lambda_wald_lower,lambda_wald_upper,data_set,"
    "reported,censored,reported_value,reported_lower,reported_upper,per_amount,unit,"
    "sensitivity,specificity\n";

constexpr EstimationMode MODE = EstimationMode::SeedProportion;
const Level AT_95 = levelOf(95);

// Binary mode keeps the line ends as they are on disk, which the comparisons rely on.
std::string fileContents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, closed at the end of the statement, so the contents are on disk
// before the code under test opens the file.
void writeFile(const fs::path& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

// Gives each file test an empty place to write in.
class CsvFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps runs at the same time apart, and the test's name keeps the tests of
    // one run apart.
    directory_ = fs::temp_directory_path() /
                 ("kvalo_csv_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }
  fs::path path(const char* name) const { return directory_ / name; }

 private:
  fs::path directory_;
};

// A comma, a quote, CR or LF brings quotes. An empty text, a tab, a semicolon and letters outside
// ASCII do not.
TEST(CsvField, QuotesOnlyFieldsThatNeedIt) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"Lot 7", "Lot 7"},
      {"", ""},
      {"Lot 7, 1994", R"("Lot 7, 1994")"},
      {R"(the "old" lot)", R"("the ""old"" lot")"},
      {R"(")", R"("""")"},
      {"ends in CR\r", "\"ends in CR\r\""},
      {"two\nlines", "\"two\nlines\""},
      {"Prøve\tsemicolon;", "Prøve\tsemicolon;"},  // other bytes pass through as read
  };
  for (const auto& c : cases) EXPECT_EQ(csvField(c.text), c.expected) << c.text;
}

// The texts range from a plain integer to the smallest positive double and to the 24-character
// form that is the longest a double needs.
TEST(CsvNumber, WritesTheShortestTextThatReadsBack) {
  const struct {
    double value;
    const char* expected;
  } cases[] = {
      {95.0, "95"},
      {0.9499999787658453, "0.9499999787658453"},
      {0.1 + 0.2, "0.30000000000000004"},
      {static_cast<double>(0.327f), "0.3269999921321869"},  // a float32 P, widened
      {1e-5, "1e-05"},
      {0.0, "0"},
      {5.3e18, "5.3e+18"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {-2.2250738585072014e-308, "-2.2250738585072014e-308"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(csvNumber(c.value), c.expected);
    // Exact equality is meant: the shortest text has to give back the same double, not a near one.
    EXPECT_EQ(std::strtod(csvNumber(c.value).c_str(), nullptr), c.value) << c.expected;
  }
}

TEST(CsvRecord, WritesEveryColumnInOrderWithEmptyFieldsForMissingValues) {
  // The comma and the quotes force quoting, and the 70 blanks have to go before the closing quote
  // is written.
  const std::string label = "Lot 7, \"B\"" + std::string(70, ' ');
  // Each field set here goes to its own column and the others keep their defaults. lambdaLower
  // stays empty to show that a missing value between two present ones still takes its comma.
  CsvRow row;
  row.label = label;
  row.mode = EstimationMode::SeedProportion;
  row.confidencePercent = 95.0;
  row.sizes = 3;
  row.testedTotal = 60;
  row.positiveTotal = 0;
  row.estimateCase = EstimateCase::ZeroEstimate;
  row.lambda = 0.0;
  row.lambdaUpper = 0.25;
  row.proportion = 0.0;
  row.proportionUpper = 0.5;
  row.chiSquared = 0.0;
  row.degreesOfFreedom = 2;
  row.pValue = 1.0;
  row.dataSet = 12;
  // After the p value 1 come five empty fields, from the rarity index to the upper Wald limit,
  // then the number 12. The reported columns are empty but for perAmount, whose default 1 is
  // written, as are those of sensitivity and specificity.
  EXPECT_EQ(
      csvRecord(row),
      "\"Lot 7, \"\"B\"\"\",seed_proportion,95,3,60,0,zero_estimate,0,,0.25,0,,0.5,0,2,1,,,,,,"
      "12,,,,,,1,,1,1\n");

  // The opposite case to the row above: no estimate, only a lower limit, and the reported columns
  // filled.
  CsvRow density;
  // Nothing is left of a label of blanks, so the expected line begins with the comma before the
  // mode.
  density.label = std::string(80, ' ');
  density.mode = EstimationMode::Density;
  density.confidencePercent = 90.5;
  density.sizes = 1;
  density.testedTotal = 10;
  density.positiveTotal = 10;
  density.estimateCase = EstimateCase::InfiniteEstimate;
  density.lambdaLower = 0.125;
  density.reported = ">0.12";
  density.censored = "above";
  density.reportedLower = 12.5;
  density.perAmount = 100;
  density.unit = "mL, diluted";  // quoted as the label is
  EXPECT_EQ(csvRecord(density),
            ",density,90.5,1,10,10,infinite_estimate,,0.125,,,,,,,,,,,,,0,"
            ">0.12,above,,12.5,,100,\"mL, diluted\",1,1\n");

  // The label as the page shows it: valid UTF-8, nothing hidden in it.
  CsvRow hidden;
  // Three things to clean: a lone byte E4, which is not valid UTF-8, the control character U+0085
  // and the noncharacter U+FFFE. The first comes out as the two-byte form of U+00E4, the other two
  // each as the replacement character U+FFFD. The comma shows that the sanitised label is still
  // quoted.
  hidden.label = "S\xE4mling\xC2\x85\xEF\xBF\xBE,x";
  const std::string record = csvRecord(hidden);
  // Cuts the record at the mode, the default one, to compare the label field alone.
  EXPECT_EQ(record.substr(0, record.find(",seed_proportion,")),
            "\"S\xC3\xA4mling\xEF\xBF\xBD\xEF\xBF\xBD,x\"");

  // Gives the five check columns five different values, so that two of them swapped would show.
  // The test's columns before them stay empty.
  CsvRow checks;
  checks.label = std::string(80, ' ');
  checks.rarityIndex = 0.5;
  checks.lambdaAdjusted = 0.25;
  checks.proportionFirth = 0.125;
  checks.lambdaWaldLower = 1;
  checks.lambdaWaldUpper = 2;
  checks.sensitivity = 0.95;
  checks.specificity = 0.5;
  EXPECT_EQ(csvRecord(checks),
            ",seed_proportion,0,0,0,0,normal,,,,,,,,,,0.5,0.25,0.125,1,2,0,,,,,,1,,0.95,0.5\n");
}

TEST(CsvRowOf, TakesTheTotalsFromTheDataSet) {
  DataSet dataSet;
  // Replaces four characters in place, so the label keeps its stored length. The row must hold it
  // as stored, since the blanks are dropped only on writing.
  dataSet.label.replace(0, 4, "Lot1");
  dataSet.sizeCount = 3;
  const int tested[] = {2000000000, 2000000000, 5};  // totals beyond a 32-bit integer
  const int positive[] = {1, 2000000000, 4};
  for (int i = 0; i < 3; ++i) {
    dataSet.tested[i] = tested[i];
    dataSet.positive[i] = positive[i];
  }
  Analysis analysis;
  // csvRowOf reads the accurate figures without asking whether they are there, so even a test
  // about totals has to supply them.
  analysis.accurate = AccurateFigures{};
  const CsvRow row = csvRowOf(dataSet, EstimationMode::Density, levelOf(99.0), analysis);
  EXPECT_EQ(row.label, dataSet.label);
  EXPECT_EQ(row.mode, EstimationMode::Density);
  EXPECT_EQ(row.confidencePercent, 99.0);
  EXPECT_EQ(row.sizes, 3);
  // 2000000000 + 2000000000 + 5; the positives give 1 + 2000000000 + 4.
  EXPECT_EQ(row.testedTotal, 4000000005);
  EXPECT_EQ(row.positiveTotal, 2000000005);
}

// Runs the three cases through both modes, and a single size through one. The same limits serve
// both modes, so the differences between the rows come from the mode and the case alone.
TEST(CsvRowOf, LeavesEmptyWhatTheCaseAndTheModeDoNotHave) {
  DataSet two;  // K = 2: a test on one degree of freedom
  two.sizeCount = 2;
  two.tested[0] = two.tested[1] = 10;
  DataSet one;
  one.sizeCount = 1;
  one.tested[0] = 10;
  const auto density = EstimationMode::Density;
  const auto seeds = EstimationMode::SeedProportion;
  using C = EstimateCase;
  const std::optional<double> none;
  // The accurate figures of an analysis as the case has them: no estimate
  // without positives or negatives, and one limit.
  const auto analysis = [&](const DataSet& dataSet, C estimateCase, std::optional<double> lower,
                            std::optional<double> upper, std::optional<double> proportionLower,
                            std::optional<double> proportionUpper) {
    Analysis a;
    a.estimateCase = estimateCase;
    a.sizeCount = dataSet.sizeCount;
    a.degreesOfFreedom = dataSet.sizeCount - 1;
    AccurateFigures f;
    if (estimateCase == C::Normal) {
      f.lambdaHat = 0.5;
      f.proportion = 0.375;
    }
    f.lowerLimit = lower;
    f.upperLimit = upper;
    f.proportionLower = proportionLower;
    f.proportionUpper = proportionUpper;
    if (a.degreesOfFreedom > 0) {
      f.chiSquared = 3.0;
      f.P = 0.5;
    }
    a.accurate = f;
    return a;
  };
  const struct {
    // A reference and not a copy, because the loop below tells the two data sets apart by address.
    const DataSet& dataSet;
    EstimationMode mode{};
    Analysis analysis;
    const char* fields = nullptr;    // from the case to the p value
    // In density mode these read, for the first case, 0.50 as the rounded text, no censoring, 0.5
    // with limits 0.25 and 1, per 1, and no unit name. In seed mode 0.375 is reported as 0.38
    // while its own column keeps the full value.
    const char* reported = nullptr;  // the reported columns, per 1 of the sizes' unit
  } cases[] = {
      {two, density, analysis(two, C::Normal, 0.25, 1.0, 0.125, 0.75),
       "normal,0.5,0.25,1,,,,3,1,0.5", "0.50,,0.5,0.25,1,1,"},
      // Without positives the estimate and its lower end are 0, as the report
      // shows them; without negatives the estimate is infinite: no number in
      // a CSV field. Censored without a bound (a single sample), the
      // one-sided limit stays.
      {two, density, analysis(two, C::ZeroEstimate, none, 1.0, none, 0.75),
       "zero_estimate,0,0,1,,,,3,1,0.5", ",below,,0,1,1,"},
      {two, density, analysis(two, C::InfiniteEstimate, 0.25, none, 0.125, none),
       "infinite_estimate,,0.25,,,,,3,1,0.5", ",above,,0.25,,1,"},
      {two, seeds, analysis(two, C::Normal, 0.25, 1.0, 0.125, 0.75),
       "normal,0.5,0.25,1,0.375,0.125,0.75,3,1,0.5", "0.38,,0.375,0.125,0.75,1,seeds"},
      {two, seeds, analysis(two, C::ZeroEstimate, none, 1.0, none, 0.75),
       "zero_estimate,0,0,1,0,0,0.75,3,1,0.5", ",below,,0,0.75,1,seeds"},
      {two, seeds, analysis(two, C::InfiniteEstimate, 0.25, none, 0.125, none),
       "infinite_estimate,,0.25,,1,0.125,,3,1,0.5", ",above,,0.125,,1,seeds"},
      {one, seeds, analysis(one, C::Normal, 0.25, 1.0, 0.125, 0.75),
       "normal,0.5,0.25,1,0.375,0.125,0.75,,,",  // no test on a single row
       "0.38,,0.375,0.125,0.75,1,seeds"},
  };
  for (const auto& c : cases) {
    const CsvRow row = csvRowOf(c.dataSet, c.mode, levelOf(95.0), c.analysis);
    // Sizes, tested and positive: the set of two adds 10 + 10 to 20, the set of one has 10, and
    // neither has positives. The label is blank, hence the comma at the start.
    const std::string prefix =
        std::string(c.mode == EstimationMode::Density ? ",density,95," : ",seed_proportion,95,") +
        (&c.dataSet == &one ? "1,10,0," : "2,20,0,");
    // The rarity index 1, no other check.
    EXPECT_EQ(csvRecord(row), prefix + c.fields + ",1,,,,,0," + c.reported + ",1,1\n");
  }
}

// The analysis holds two sets of figures with no value in common, so a column read from the wrong
// set shows at once.
TEST(CsvRowOf, TakesTheAccurateFiguresWhereTheAnalysisHasThem) {
  DataSet two;
  two.sizeCount = 2;
  two.tested[0] = two.tested[1] = 10;
  Analysis a;  // classic figures that must not show
  a.lambdaHat = 9;
  a.lowerLimit = 8;
  a.upperLimit = 10;
  a.proportionEstimate = 0.9f;
  a.proportionLower = 0.8;
  a.proportionUpper = 0.95;
  a.sizeCount = 2;
  a.degreesOfFreedom = 1;
  a.chiSquared = 9;
  a.P = 0.9f;
  // Fractions such as 0.4375 are exact in binary, so the expected texts are short and free of
  // rounding.
  AccurateFigures f;
  f.lambdaHat = 0.5;
  f.lowerLimit = 0.25;
  f.upperLimit = 1;
  f.proportion = 0.375;
  f.proportionLower = 0.125;
  f.proportionUpper = 0.75;
  f.chiSquared = 3;
  f.P = 0.0625;
  f.rarityIndex = 0.03125;
  f.lambdaAdjusted = 0.4375;
  f.proportionFirth = 0.3125;
  f.waldLower = 0.1875;
  f.waldUpper = 1.5;
  a.accurate = f;
  EXPECT_EQ(csvRecord(csvRowOf(two, EstimationMode::SeedProportion, levelOf(95.0), a)),
            ",seed_proportion,95,2,20,0,normal,0.5,0.25,1,0.375,0.125,0.75,3,1,0.0625,"
            "0.03125,0.4375,0.3125,0.1875,1.5,0,0.38,,0.375,0.125,0.75,1,seeds,1,1\n");
  // Firth's proportion is a seed figure.
  EXPECT_EQ(csvRecord(csvRowOf(two, EstimationMode::Density, levelOf(95.0), a)),
            ",density,95,2,20,0,normal,0.5,0.25,1,,,,3,1,0.0625,0.03125,0.4375,,0.1875,1.5,0,"
            "0.50,,0.5,0.25,1,1,,1,1\n");
}

// Under an imperfect test the columns name it, and an interval that reaches an
// end has 0 for its lower limit and no number, or a proportion of 1, for its upper.
TEST(CsvRowOf, NamesTheTestAndTheEndsAnIntervalReaches) {
  DataSet one;
  one.sizeCount = 1;
  one.tested[0] = 20;
  one.positive[0] = 17;
  Analysis a;
  // Sensitivity and specificity, which must come out as the last two columns.
  a.assay = {0.9, 0.99};
  a.sizeCount = 1;
  AccurateFigures f;
  f.lambdaHat = 0.5;
  f.proportion = 0.375;
  f.lowerLimit = 0.0;
  f.proportionLower = 0.0;
  // The two flags mark the ends the interval reaches. The lambda upper limit is given no number
  // and has to be an empty field, while on the proportion scale the same end is written as 1.
  f.lowerAtZero = true;
  f.proportionUpper = 1.0;
  f.upperAtInfinity = true;
  a.accurate = f;
  EXPECT_EQ(
      csvRecord(csvRowOf(one, EstimationMode::SeedProportion, levelOf(95.0), a)),
      ",seed_proportion,95,1,20,17,normal,0.5,0,,0.375,0,1,,,,1,,,,,0,0.38,,0.375,0,1,1,seeds,"
      "0.9,0.99\n");
}

// The header is on disk at once; the rows reach it a buffer at a time, and
// the rest at the end of the run, whether it completes or ends in a fault.
TEST_F(CsvFileTest, WritesTheHeaderAtOnceAndTheRowsABufferAtATime) {
  // One data set without sizes is added again and again, so the rows differ only in their number.
  DataSet dataSet;
  dataSet.label.replace(0, 1, "A");
  Analysis analysis;
  analysis.estimateCase = EstimateCase::ZeroEstimate;
  analysis.accurate = AccurateFigures{};
  // What follows the number: no reported text, below, no value, the lower end 0, no upper end, per
  // 1, seeds, then sensitivity and specificity 1.
  const std::string reported = ",,below,,0,,1,seeds,1,1\n";
  const auto rowOf = [&](int number) {
    return "A,seed_proportion,95,0,0,0,zero_estimate,0,0,,0,0,,,,,1,,,,," + std::to_string(number) +
           reported;
  };
  // More rows than the buffer holds.
  const int rows = static_cast<int>(3 * CheckedFile::BUFFER_SIZE / rowOf(1).size());
  std::string all = HEADER_LINE;
  // Builds the complete file as it must stand at the end, with the numbers running from 1 without
  // a gap.
  for (int i = 1; i <= rows; ++i) all += rowOf(i);

  // Both ways of ending a run have to leave the same file. The second round reuses the path, and
  // writeFile puts the old text back first.
  for (const bool fault : {false, true}) {
    SCOPED_TRACE(fault ? "ended by a fault" : "finished");
    const fs::path csv = path("results.csv");
    writeFile(csv, "an older and much longer file that must not show through\n");
    CsvOutput file(CheckedFile(csv.string(), "CSV file", {}), EstimationMode::SeedProportion,
                   levelOf(95));
    // The file is still open here: the header has reached the disk because the constructor flushes
    // it, and the old text is gone.
    EXPECT_EQ(fileContents(csv), HEADER_LINE);
    file.add(dataSet, analysis);
    EXPECT_EQ(fileContents(csv), HEADER_LINE);  // kept in the buffer
    for (int i = 2; i <= rows; ++i) file.add(dataSet, analysis);
    // Read before the file is closed. The text may stop in the middle of a row, so it is compared
    // as the beginning of the full contents: more than one buffer, but not yet the whole.
    const std::string written = fileContents(csv);  // whole buffers, no more
    EXPECT_GT(written.size(), CheckedFile::BUFFER_SIZE);
    EXPECT_LT(written.size(), all.size());
    EXPECT_EQ(written, all.substr(0, written.size()));
    if (fault) {
      // An empty result says that the remaining rows were written out. The fault line passed in
      // must not appear in the CSV, which the comparison after the branches checks.
      EXPECT_EQ(file.endWithFault({" *** FAULT - a later data set ***"}),
                std::vector<std::string>{});
    } else {
      file.finish();
      file.finish();  // closing twice is harmless
    }
    EXPECT_EQ(fileContents(csv), all);
  }
}

TEST_F(CsvFileTest, RefusesTheDataAndOutputFilesAndLeavesThemAsTheyWere) {
  const fs::path data = path("lots.dat");
  const fs::path output = path("lots.out");
  const fs::path link = path("other.csv");
  writeFile(data, "Lot1\n1\n1\n0\n1\n:\n");
  writeFile(output, "report\r\n");
  fs::create_hard_link(data, link);  // another name, the same file
  // The last two entries have nothing to compare with, an empty path and a file that does not
  // exist; they must neither match nor raise a fault.
  const std::vector<DistinctFile> others = {{data.string(), "data file"},
                                            {output.string(), "output file"},
                                            {"", "screen"},
                                            {path("gone").string(), "gone"}};
  const struct {
    fs::path csv;
    const char* fault;
  } cases[] = {
      {data, " *** FAULT - CSV file must differ from the data file ***"},
      {link, " *** FAULT - CSV file must differ from the data file ***"},
      {output, " *** FAULT - CSV file must differ from the output file ***"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(faultLinesOf([&] {
                // The fault has to come from opening the file, before CsvOutput could write its
                // header into it.
                CsvOutput file(CheckedFile(c.csv.string(), "CSV file", others), MODE, AT_95);
              }),
              std::vector<std::string>{c.fault})
        << c.csv;
  // Shows that the refused files were not emptied on the way. The linked name needs no check of
  // its own, since it shares the contents of the data file.
  EXPECT_EQ(fileContents(data), "Lot1\n1\n1\n0\n1\n:\n");
  EXPECT_EQ(fileContents(output), "report\r\n");

  const fs::path fresh = path("fresh.csv");  // a new file is never one of them
  // The same list lets a new file through, so the refusals above depend on the file and not on the
  // list.
  CsvOutput file(CheckedFile(fresh.string(), "CSV file", others), MODE, AT_95);
  file.finish();
  EXPECT_EQ(fileContents(fresh), HEADER_LINE);
}

TEST_F(CsvFileTest, AFileThatCannotBeWrittenIsAFault) {
  // Opening a file does not create a missing directory, so this fails at the open.
  const std::string missingDirectory = path("missing/results.csv").string();
  EXPECT_EQ(faultLinesOf([&] {
              CsvOutput file(CheckedFile(missingDirectory, "CSV file", {}), MODE, AT_95);
            }),
            std::vector<std::string>{" *** FAULT - cannot write the CSV file " + missingDirectory +
                                     " ***"});
  // A full device takes the open but not the header.
  if (!fs::exists("/dev/full")) return;
  // Writing to this device fails for lack of space. The header is short enough to wait in the
  // buffer, so it is the flush in the constructor that brings the fault out here, with no row
  // added and no finish called.
  EXPECT_EQ(
      faultLinesOf([] { CsvOutput file(CheckedFile("/dev/full", "CSV file", {}), MODE, AT_95); }),
      std::vector<std::string>{" *** FAULT - cannot write the CSV file /dev/full ***"});
}

}  // namespace
}  // namespace kvalo
