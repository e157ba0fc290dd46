/*
 * Checks the HTML page at two levels. Section tests build a data set and an analysis by hand,
 * render one section into a string and search or count its markup, so no statistics are computed
 * here. Page tests drive HtmlPage through a file in a temporary directory: sections are added,
 * then the page is finished, ended with a fault or simply abandoned, and the file is read back as
 * text. The hand-picked figures tie the helpers to the expected strings, so a changed number in a
 * helper has to be followed through the tests.
 */
#include "report/html.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fault_testing.h"

namespace kvalo {
namespace {

namespace fs = std::filesystem;

// Overlapping matches count too, as the search resumes one character after the last hit: "aa"
// occurs twice in "aaa". Parts that cannot overlap themselves, such as a whole tag, give the plain
// number of occurrences.
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Renders into a fresh string, so counts taken on the result concern this one section and no page
// around it.
std::string dataSetSection(int number, const DataSet& dataSet, const Analysis& analysis,
                           const HtmlRunHeader& header,
                           const std::optional<ReportingUnits>& reporting = std::nullopt) {
  std::string out;
  appendDataSetSection(out, number, dataSet, analysis, header, reporting);
  return out;
}

// Reads in binary, so line ends are compared as they stand on disk. A file that cannot be opened
// gives an empty string, on which a check that something is absent would pass; the tests therefore
// also look for text that must be there.
std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The length of `sizes` sets the number of rows; `positive` and `tested` are indexed without a
// check and need at least as many entries.
DataSet dataSetOf(const std::string& label, std::vector<double> sizes, std::vector<int> positive,
                  std::vector<int> tested) {
  DataSet dataSet;
  // Overwrites only the front of the label the data set starts with; characters beyond the new
  // text's length stay as they were.
  dataSet.label.replace(0, label.size(), label);
  dataSet.sizeCount = static_cast<int>(sizes.size());
  for (int i = 0; i < dataSet.sizeCount; ++i) {
    dataSet.sampleSize[i] = sizes[i];
    dataSet.positive[i] = positive[i];
    dataSet.tested[i] = tested[i];
  }
  return dataSet;
}

// An analysis as analyse() would fill it, the figures chosen by hand.
Analysis analysisOf(EstimateCase estimateCase, double lambda, std::optional<double> lower,
                    std::optional<double> upper, double rarityIndex = 0.5) {
  // Filled for three rows, so it has to be paired with a data set of three sizes. The second
  // fitted value, 4.33, is looked for in a table row.
  Analysis analysis;
  analysis.estimateCase = estimateCase;
  analysis.sizeCount = 3;
  analysis.degreesOfFreedom = 2;
  analysis.fitted[0] = 1.27;
  analysis.fitted[1] = 4.33;
  analysis.fitted[2] = 7.58;
  AccurateFigures accurate;
  // The proportion 1 - exp(-l); expm1 keeps its digits for small l, where subtracting from 1 would
  // lose them. A limit of 0.5 becomes 0.393.
  const auto p = [](double l) { return -std::expm1(-l); };
  // A data set without positives or negatives has no estimate to compute.
  if (estimateCase == EstimateCase::Normal) {
    accurate.lambdaHat = lambda;
    accurate.proportion = p(lambda);
  }
  accurate.lowerLimit = lower;
  accurate.upperLimit = upper;
  if (lower) accurate.proportionLower = p(*lower);
  if (upper) accurate.proportionUpper = p(*upper);
  // With three significant digits these read 0.232 and 0.891, which is what the section test
  // expects.
  accurate.chiSquared = 0.2315;
  accurate.P = 0.8907;
  accurate.rarityIndex = rarityIndex;
  // An infinite estimate is left without an adjusted one, and the density section then says "none:
  // every sample positive". With an estimate of 0 the adjusted one is 0 as well. The proportion
  // section shows Firth's figure below instead.
  if (!std::isinf(lambda)) accurate.lambdaAdjusted = lambda * 0.9;
  accurate.proportionFirth = 0.00139;
  analysis.accurate = accurate;
  return analysis;
}

// A run at the 95 % level with no interval methods; a test that wants them sets them afterwards.
// The time line keeps its leading blank and the "Time:" prefix, which the page is expected to turn
// into a heading and its value.
HtmlRunHeader headerOf(EstimationMode mode) {
  return {"Kvalo (Version 1.0)", "LOTS.DAT", " Time: 14:05 on 21/12/94", levelOf(95), mode, {}, {}};
}

// The markup in the label lets a test see that it comes out as text. The three rows match the
// three fitted values of analysisOf.
const DataSet LOT = dataSetOf("LT-117 <b>lettuce</b>", {100, 400, 1000}, {1, 4, 8}, {10, 10, 10});

TEST(Html, SectionShowsRowsFiguresAndOnePlotWithTheLabelAsText) {
  const Analysis analysis = analysisOf(EstimateCase::Normal, 0.00142, 0.000762, 0.00242);
  const std::string section =
      dataSetSection(7, LOT, analysis, headerOf(EstimationMode::SeedProportion));
  EXPECT_NE(section.find("id=\"set-7\""), std::string::npos);
  EXPECT_NE(section.find("LT-117 &lt;b&gt;lettuce&lt;/b&gt;"), std::string::npos);
  // The raw tag must be absent as well: finding the escaped label once does not rule out a second,
  // unescaped copy elsewhere in the section.
  EXPECT_EQ(section.find("<b>"), std::string::npos);
  EXPECT_EQ(count(section, "<svg class=\"plot\""), 1u);
  EXPECT_EQ(count(section, "</svg>"), 1u);
  EXPECT_EQ(count(section, "<tr><td>"), 3u) << "one table row per size";
  // The middle row: 4 positive of 10 tested is 0.400, followed by the fitted 4.33.
  EXPECT_NE(section.find("<tr><td>400</td><td>10</td><td>4</td><td>0.400</td><td>4.33</td></tr>"),
            std::string::npos);
  // The proportion for a density of 0.00142 is about 0.001419, so at three digits both read
  // 0.00142; the limits likewise read the same either way.
  EXPECT_NE(section.find("<strong>0.00142</strong>"), std::string::npos);
  EXPECT_NE(section.find("0.000762 to 0.00242"), std::string::npos);
  EXPECT_NE(section.find("= 0.232 on 2 df, P = 0.891"), std::string::npos);
  EXPECT_NE(section.find("0.00139"), std::string::npos) << "Firth's proportion";
  EXPECT_EQ(count(section, "<circle cx="), 3u) << "one point per row";
  EXPECT_EQ(section.find("improbable"), std::string::npos);
  EXPECT_EQ(section.find("nan"), std::string::npos);
}

// Each method asked gets a row of the figures, named with its bar, and a bar
// beside the band's own where it has limits; one without says why.
TEST(Html, IntervalMethodsGetRowsAndBarsBesideTheBand) {
  Analysis analysis = analysisOf(EstimateCase::Normal, 0.00142, 0.000762, 0.00242);
  // Writes through the optional, which holds a value because analysisOf has filled it. The score
  // entry has limits and no reason; the exact one has a reason and no limits.
  analysis.accurate->intervals[methodIndex(IntervalMethod::Score)] =
      MethodLimits{0.000761, 0.00236, std::nullopt};
  analysis.accurate->intervals[methodIndex(IntervalMethod::Exact)] =
      MethodLimits{std::nullopt, std::nullopt, NoLimits::TooManyOutcomes};
  HtmlRunHeader header = headerOf(EstimationMode::Density);
  header.methods = {IntervalMethod::Score, IntervalMethod::Exact};
  const std::string section = dataSetSection(1, LOT, analysis, header);
  EXPECT_NE(section.find("<dt>95&#160;% score limits (S)</dt><dd>0.000761 to 0.00236</dd>"),
            std::string::npos);
  EXPECT_NE(section.find("<dt>95&#160;% exact limits (E)</dt><dd>none, the data set has too many "
                         "outcomes to enumerate</dd>"),
            std::string::npos);
  EXPECT_EQ(count(section, "<g class=\"limits-bar\">"), 2u) << "the band's and the score's";
  EXPECT_NE(section.find(">S</text>"), std::string::npos);
  // The search starts at the caption, so the words have to stand in the key and not merely
  // somewhere earlier in the section.
  EXPECT_NE(section.find("bars: the limits of each method", section.find("<figcaption")),
            std::string::npos);
  // The exact method keeps its row in the figures, but without limits it has no bar and so no
  // letter in the plot.
  EXPECT_EQ(section.find(">E</text>"), std::string::npos);
  // Without methods, no bar.
  EXPECT_EQ(
      count(dataSetSection(1, LOT, analysis, headerOf(EstimationMode::Density)), "limits-bar"), 0u);
}

// The key stands under the plot, where it covers none of it, in plain words.
TEST(Html, KeyUnderThePlotInPlainWords) {
  const Analysis analysis = analysisOf(EstimateCase::Normal, 0.00142, 0.000762, 0.00242);
  const std::string section =
      dataSetSection(1, LOT, analysis, headerOf(EstimationMode::SeedProportion));
  const std::size_t plotEnd = section.find("</svg>");
  const std::size_t key = section.find("<figcaption class=\"key\">");
  // Stops the test here if there is no key, as the searches below start from its position.
  ASSERT_NE(key, std::string::npos);
  EXPECT_GT(key, plotEnd);
  EXPECT_NE(section.find("95&#160;% confidence band", key), std::string::npos);
  EXPECT_NE(section.find("observed (point area: samples tested, largest 10)", key),
            std::string::npos);
  EXPECT_EQ(section.find("&#8733;"), std::string::npos) << "no proportional-to sign";
}

// An axis keeps one notation for all its labels: a dilution series down to
// 10^-5 is all powers of ten, none written out beside them.
TEST(Html, EachAxisKeepsOneTickNotation) {
  const Analysis analysis = analysisOf(EstimateCase::Normal, 2000, 500, 8000);
  // Cuts out the x axis alone, up to the first closing group tag, so that labels of the other axis
  // are not counted. This relies on the axis having no group nested inside it.
  const auto labels = [&](const std::vector<double>& sizes) {
    const std::string section = dataSetSection(1, dataSetOf("Well", sizes, {1, 3, 5}, {5, 5, 5}),
                                               analysis, headerOf(EstimationMode::Density));
    const std::size_t axis = section.find("<g class=\"x-axis\">");
    return section.substr(axis, section.find("</g>", axis) - axis);
  };
  // One exponent below -4 turns the whole axis to powers: 10^-4 and 10^-3 could be written out by
  // themselves, but 10^-5 could not. The second series, from 10^-3 to 10^-1, lies wholly in the
  // plain range.
  const std::string powers = labels({1e-5, 1e-4, 1e-3});
  EXPECT_EQ(count(powers, "<text"), 3u);
  EXPECT_EQ(count(powers, ">10<tspan class=\"exponent\""), 3u) << powers;
  EXPECT_EQ(powers.find("0.00"), std::string::npos) << powers;
  const std::string writtenOut = labels({1e-3, 1e-2, 1e-1});
  EXPECT_EQ(writtenOut.find("exponent"), std::string::npos) << writtenOut;
  for (const char* tick : {">0.001<", ">0.01<", ">0.1<"})
    EXPECT_NE(writtenOut.find(tick), std::string::npos) << tick;
}

TEST(Html, OneSidedCasesAndAnImprobableOutcome) {
  // A missing limit is shown as the end of the scale: 0 below, infinity above for a density and 1
  // above for a proportion. The third case repeats the second as a proportion, where 0.5 reads
  // 0.393; the "<" after its 1 makes sure that the number ends there.
  const struct {
    EstimationMode mode;
    Analysis analysis;
    const char* estimate;
    const char* limits;
    const char* adjusted;
  } cases[] = {
      {EstimationMode::Density, analysisOf(EstimateCase::ZeroEstimate, 0, std::nullopt, 0.0123),
       "<strong>0</strong>", "0 to 0.0123", "<dd>0</dd>"},
      {EstimationMode::Density,
       analysisOf(EstimateCase::InfiniteEstimate, INFINITY, 0.5, std::nullopt),
       "<strong>\xE2\x88\x9E</strong>", "0.500 to \xE2\x88\x9E", "none: every sample positive"},
      {EstimationMode::SeedProportion,
       analysisOf(EstimateCase::InfiniteEstimate, INFINITY, 0.5, std::nullopt),
       "<strong>1</strong>", "0.393 to 1<", "0.00139"},
  };
  for (const auto& c : cases) {
    const std::string section = dataSetSection(1, LOT, c.analysis, headerOf(c.mode));
    EXPECT_NE(section.find(c.estimate), std::string::npos) << c.limits;
    EXPECT_NE(section.find(c.limits), std::string::npos) << c.limits;
    EXPECT_NE(section.find(c.adjusted), std::string::npos) << c.limits;
    // The band has to be drawn even though one of its limits is missing.
    EXPECT_NE(section.find("<path class=\"band\""), std::string::npos) << c.limits;
  }

  // A rarity index of 9.9e-5 lies just under the bound of 1e-4 and brings the warning; 1e-4
  // exactly, below, does not.
  const Analysis improbable = analysisOf(EstimateCase::Normal, 0.01, 0.005, 0.02, 9.9e-5);
  const std::string section = dataSetSection(1, LOT, improbable, headerOf(EstimationMode::Density));
  EXPECT_NE(section.find("class=\"data-set is-improbable\""), std::string::npos);
  EXPECT_NE(
      section.find("<p class=\"improbable\" role=\"alert\"><strong>&#9888; Improbable outcome"),
      std::string::npos);
  const Analysis justProbable = analysisOf(EstimateCase::Normal, 0.01, 0.005, 0.02, 1e-4);
  EXPECT_EQ(
      dataSetSection(1, LOT, justProbable, headerOf(EstimationMode::Density)).find("improbable"),
      std::string::npos)
      << "the bound itself is not improbable";

  // An analysis without accurate figures must end in a fault, with exactly this one line, rather
  // than in a section with blanks.
  Analysis classic = improbable;
  classic.accurate.reset();
  EXPECT_EQ(
      faultLinesOf([&] { dataSetSection(1, LOT, classic, headerOf(EstimationMode::Density)); }),
      std::vector<std::string>{
          " *** FAULT - the HTML page was handed a data set without its accurate figures ***"});
}

// Gives each page test its own directory, so that files of the same name in different tests do not
// meet.
class HtmlPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kvalo_html_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  // Runs after the test body's objects are destroyed, so the pages have let go of their files
  // before the directory is removed.
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(HtmlPageTest, FinishedPageHoldsEverySectionTheSummaryAndTheForestPanels) {
  const fs::path path = dir_ / "page.html";
  const Analysis normal = analysisOf(EstimateCase::Normal, 0.00142, 0.000762, 0.00242);
  const Analysis zero = analysisOf(EstimateCase::ZeroEstimate, 0, std::nullopt, 0.003);
  const Analysis rare = analysisOf(EstimateCase::Normal, 0.01, 0.005, 0.02, 3e-5);
  {
    // The block ends the page's life before the file is read for the final checks.
    HtmlPage page(CheckedFile(path.string(), "HTML file"),
                  headerOf(EstimationMode::SeedProportion));
    // Cycles through three outcomes, 40 of each in 120. Only `rare`, with its index of 3e-5, is
    // improbable, hence the 40 in the message checked below.
    for (int i = 0; i < 120; ++i) page.add(LOT, i % 3 == 0 ? normal : i % 3 == 1 ? zero : rare);
    // Reads the file while the page is still open and unfinished: the sections must be on disk
    // already, not held back until finish().
    EXPECT_EQ(count(contentOf(path), "<section class=\"data-set"), 120u) << "written as they come";
    page.finish();
  }
  const std::string text = contentOf(path);
  EXPECT_EQ(text.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_TRUE(text.ends_with("</html>\n"));
  EXPECT_NE(text.find("<dt>Time</dt><dd>14:05 on 21/12/94</dd>"), std::string::npos);
  EXPECT_EQ(count(text, "<svg class=\"plot\""), 120u);
  EXPECT_EQ(count(text, "<td><a href=\"#set-"), 120u) << "the summary lists every data set";
  EXPECT_EQ(count(text, "<svg class=\"forest-panel\""), 3u) << "50 + 50 + 20 rows";
  EXPECT_NE(text.find("40 data sets have an improbable outcome"), std::string::npos);
  EXPECT_NE(text.find("The run completed: 120 data sets."), std::string::npos);
  EXPECT_EQ(text.find("<script"), std::string::npos);
  // The first address in the page has to be the SVG namespace, which is a name and not something a
  // browser loads.
  EXPECT_EQ(text.find("http:"), text.find("http://www.w3.org/2000/svg")) << "nothing fetched";
}

// With reporting units: the reported result beside the estimate, the one-sided
// limit of a censored result with it, and the summary table in the units; the
// unit's name escaped like any text from outside.
TEST_F(HtmlPageTest, ReportedResultsBesideTheEstimateAndInTheSummary) {
  ReportingUnits units;
  units.perAmount = 100;
  units.unit = "mL <i>";
  // Per 100 units and to two significant digits, 3.2906 becomes 329.06 and reads 330; the limits
  // 107.23 and 975.37 read 110 and 980.
  Analysis normal = analysisOf(EstimateCase::Normal, 3.2906, 1.0723, 9.7537);
  Analysis zero = analysisOf(EstimateCase::ZeroEstimate, 0, std::nullopt, 0.5398);
  // With no positives the result is reported as below this bound: 0.18034 times 100 reads "< 18",
  // with the upper limit 53.98 as 54.
  zero.censoringBound = 0.18034;
  Analysis single = analysisOf(EstimateCase::InfiniteEstimate, INFINITY, 0.5, std::nullopt);
  const HtmlRunHeader header = headerOf(EstimationMode::Density);
  // Holds references, so the analyses have to outlive the table. The last case, with every sample
  // positive, reports "none" and leaves out its limit although it has a lower one.
  const struct {
    const Analysis& analysis;
    const char* reported;
  } cases[] = {
      {normal,
       "<dt>Reported result</dt><dd><strong>330</strong> per 100 mL &lt;i&gt;; 95&#160;% limits "
       "110 to 980</dd>"},
      {zero,
       "<dt>Reported result</dt><dd><strong>&lt; 18</strong> per 100 mL &lt;i&gt;; 95&#160;% "
       "upper limit 54</dd>"},
      {single, "<dt>Reported result</dt><dd><strong>none</strong> per 100 mL &lt;i&gt;</dd>"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(dataSetSection(1, LOT, c.analysis, header, units).find(c.reported), std::string::npos)
        << c.reported;
  }
  EXPECT_EQ(dataSetSection(1, LOT, normal, header).find("Reported"), std::string::npos)
      << "not without the units";

  const fs::path path = dir_ / "reported.html";
  {
    HtmlPage page(CheckedFile(path.string(), "HTML file"), header, units);
    page.add(LOT, normal);
    page.add(LOT, zero);
    page.finish();
  }
  const std::string text = contentOf(path);
  EXPECT_NE(text.find("<dt>Results reported</dt><dd>per 100 mL &lt;i&gt;, to 2 significant "
                      "digits</dd>"),
            std::string::npos);
  EXPECT_NE(text.find("<th>Reported, per 100 mL &lt;i&gt;</th><th>Lower limit</th>"),
            std::string::npos);
  EXPECT_NE(text.find("</td><td>330</td><td>110</td><td>980</td>"), std::string::npos);
  // The summary table fills the lower limit of the censored result with 0, where the section names
  // the upper limit alone.
  EXPECT_NE(text.find("</td><td>&lt; 18</td><td>0</td><td>54</td>"), std::string::npos);
  EXPECT_EQ(text.find("<i>"), std::string::npos);
}

TEST_F(HtmlPageTest, RunWithoutDataSetsGetsAnEmptyTableAndNoForestPlot) {
  const fs::path path = dir_ / "empty.html";
  {
    HtmlPage page(CheckedFile(path.string(), "HTML file"), headerOf(EstimationMode::Density));
    page.finish();
  }
  const std::string text = contentOf(path);
  EXPECT_NE(text.find("<tbody>\n</tbody>"), std::string::npos);
  EXPECT_EQ(text.find("<svg class=\"forest-panel\""), std::string::npos);
  EXPECT_NE(text.find("The run completed: 0 data sets."), std::string::npos);
  EXPECT_EQ(text.find("stopped before its end"), std::string::npos) << "a finished page stays so";
  EXPECT_TRUE(text.ends_with("</html>\n"));
}

TEST_F(HtmlPageTest, ForestPlotStopsAtItsLimitWhileTheTableKeepsEveryRow) {
  const fs::path path = dir_ / "many.html";
  const Analysis normal = analysisOf(EstimateCase::Normal, 0.00142, 0.000762, 0.00242);
  HtmlPage page(CheckedFile(path.string(), "HTML file"), headerOf(EstimationMode::Density));
  // One data set more than the forest plot takes: 1000 rows at 50 to a panel make the 20 panels
  // expected, while the table goes on to 1001.
  for (int i = 0; i < FOREST_MOST_ROWS + 1; ++i) page.add(LOT, normal);
  page.finish();
  const std::string text = contentOf(path);
  EXPECT_EQ(count(text, "<td><a href=\"#set-"), 1001u);
  EXPECT_EQ(count(text, "<svg class=\"forest-panel\""), 20u);
  EXPECT_NE(text.find("It shows the first 1000 of 1001 data sets"), std::string::npos);
}

TEST_F(HtmlPageTest, PageLeftByAFaultOpensWithTheSectionsBeforeItAndTheFaultsText) {
  const Analysis normal = analysisOf(EstimateCase::Normal, 0.00142, 0.000762, 0.00242);
  const fs::path told = dir_ / "told.html";
  {
    HtmlPage page(CheckedFile(told.string(), "HTML file"),
                  headerOf(EstimationMode::SeedProportion));
    page.add(LOT, normal);
    page.add(LOT, normal);
    // An empty return means that the page was closed without a further fault. The text given is
    // shown without its leading blank and with <3> escaped.
    EXPECT_TRUE(page.endWithFault({" *** FAULT - Data set <3>: the count is missing ***"}).empty());
  }
  const std::string text = contentOf(told);
  EXPECT_EQ(count(text, "<section class=\"data-set"), 2u);
  EXPECT_NE(text.find("<pre>*** FAULT - Data set &lt;3&gt;: the count is missing ***\n</pre>"),
            std::string::npos);
  EXPECT_EQ(text.find("Summary of results"), std::string::npos);
  EXPECT_TRUE(text.ends_with("</body>\n</html>\n"));

  const fs::path untold = dir_ / "untold.html";
  {
    // Destroyed with neither finish() nor endWithFault() called; the file must still be a complete
    // page that says the run stopped early.
    HtmlPage page(CheckedFile(untold.string(), "HTML file"),
                  headerOf(EstimationMode::SeedProportion));
  }
  EXPECT_NE(contentOf(untold).find("The run stopped before its end."), std::string::npos);
  EXPECT_TRUE(contentOf(untold).ends_with("</html>\n"));
}

TEST_F(HtmlPageTest, FailedWriteAndAFileItMustNotBeAreFaults) {
  // On Linux each write to this device fails as if the disk were full. Where it does not exist,
  // this part is skipped. The fault has to come from constructing the page, as no data set is
  // added.
  if (fs::exists("/dev/full")) {
    EXPECT_EQ(faultLinesOf([] {
                HtmlPage page(CheckedFile("/dev/full", "HTML file"),
                              headerOf(EstimationMode::Density));
              }),
              std::vector<std::string>{" *** FAULT - cannot write the HTML file /dev/full ***"});
  }
  const fs::path data = dir_ / "lots.dat";
  // The unnamed stream closes at the end of the statement, so the data is on disk before the page
  // is tried on the same path.
  std::ofstream(data, std::ios::binary) << "data\n";  // text mode would write CR LF on Windows
  EXPECT_EQ(faultLinesOf([&] {
              HtmlPage page(CheckedFile(data.string(), "HTML file",
                                        {{"", "output file"}, {data.string(), "data file"}}),
                            headerOf(EstimationMode::Density));
            }),
            std::vector<std::string>{" *** FAULT - HTML file must differ from the data file ***"});
  // The clash has to be found before the file is opened for writing, since opening it would
  // already have emptied the user's data.
  EXPECT_EQ(contentOf(data), "data\n") << "left as it was";
}

}  // namespace
}  // namespace kvalo
