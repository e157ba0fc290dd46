#include "report/plan_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "io/channel_testing.h"

namespace kvalo {
namespace {

using ::testing::ElementsAre;
using Lines = std::vector<std::string>;

const std::string RULE = " " + std::string(49, '-');

// Pools of 0.1 and 10 of the material at a density of 0.5: every section,
// an amount in each pool size's column, and the pool needing the fewest
// samples marked.
PlanRequest densityRequest() {
  PlanRequest request;
  request.mode = EstimationMode::Density;
  request.poolSizes = {0.1, 10};
  request.detect = 0.5;
  request.samples = 5;
  request.precision = 0.1;
  request.expected = 0.5;
  return request;
}

TEST(PlanReport, EverySectionInDensityMode) {
  LineRecorder out;
  writePlanReport(out, planOf(densityRequest()), "Title", " Time: 12:00 on 24/12/26");
  EXPECT_THAT(
      out.lines,
      ElementsAre(" Title", " =====", "", " Plan: the number of samples to test",
                  " Time: 12:00 on 24/12/26", "",
                  " Detection: the samples needed for at least one positive sample", RULE,
                  " Density                                 0.5",
                  " Sensitivity of the test                 1",
                  " Confidence                              95.0 %", RULE,
                  "       Amount    No. samples", "    in sample      needed", RULE,
                  "     0.100000          60",  // ln 0.05 / -0.05 = 59.9
                  "    10.000000           1", RULE, "",
                  " With 5 samples of each size, all negative", RULE,
                  "       Amount    Confidence    Upper 95.0 % limit",
                  "    in sample  of detection    on the density", RULE,
                  "     0.100000       22.12 %    5.99",  // 1 - e^-0.25; ln 20 / (5 x 0.1)
                  "    10.000000      100.00 %    0.0599", RULE, "",
                  " Precision: the samples needed for a confidence interval of about",
                  " the half-width asked for", RULE, " Half-width of the interval              0.1",
                  " Expected density                        0.5",
                  " Sensitivity of the test                 1",
                  " Confidence                              95.0 %", RULE,
                  "       Amount    No. samples", "    in sample      needed", RULE,
                  "     0.100000        1970",  // z^2 (1 - e^-0.05) e^-0.05 / (0.1 x 0.1 e^-0.05)^2
                  "    10.000000         567  fewest samples", RULE,
                  " The numbers are approximate: the normal approximation of Worlund and",
                  " Taylor (1983), which holds for large numbers of samples"));
}

// Seeds in their column as whole numbers; a pool too large to estimate
// anything, and a test too insensitive for its samples to bound P.
TEST(PlanReport, CountsBeyondReachAndNoLimit) {
  PlanRequest request;
  request.poolSizes = {1, 3000};
  request.detect = 0.02;
  request.sensitivity = 0.04;
  request.samples = 100;  // 1 - 0.05^(1/100) = 2.95 % of the samples, of 4 % that can
  request.precision = 0.005;
  request.expected = 0.02;
  const Plan plan = planOf(request);
  LineRecorder out;
  writePlanReport(out, plan, "Title", " Time: 12:00 on 24/12/26");
  const Lines& lines = out.lines;
  const auto after = [&lines](const std::string& line, std::size_t n) {
    const auto at = std::find(lines.begin(), lines.end(), line);
    EXPECT_NE(at, lines.end()) << line;
    return at == lines.end() ? std::string() : *(at + static_cast<std::ptrdiff_t>(n));
  };
  EXPECT_EQ(after(" With 100 samples of each size, all negative", 5),
            "            1        7.69 %    0.738");  // 1 - 0.9992^100; 0.0295 / 0.04
  EXPECT_EQ(after(" With 100 samples of each size, all negative", 6),
            "         3000       98.31 %    0.000446");
  EXPECT_EQ(lines[lines.size() - 4], "         3000    too many");
  EXPECT_EQ(lines[lines.size() - 5], "            1       76768  fewest samples");

  request.sensitivity = 0.02;  // now 2.95 % of the samples is more than can test positive
  const Plan insensitive = planOf(request);
  EXPECT_FALSE(insensitive.rows[0].upperLimit);
  LineRecorder again;
  writePlanReport(again, insensitive, "Title", "");
  EXPECT_NE(
      std::find(again.lines.begin(), again.lines.end(), "            1        3.92 %    none"),
      again.lines.end());
}

// One row per pool size; a figure the plan does not hold is an empty field.
TEST(PlanReport, CsvRowsPerPoolSize) {
  PlanRequest detectionOnly;
  detectionOnly.poolSizes = {1, 5, 10};
  detectionOnly.detect = 0.01;
  detectionOnly.sensitivity = 0.9;
  EXPECT_EQ(planCsv(planOf(detectionOnly)), std::string(PLAN_CSV_HEADER) +
                                                "\n"
                                                "seed_proportion,1,95,0.9,0.01,332,,,,,,,\n"
                                                "seed_proportion,5,95,0.9,0.01,67,,,,,,,\n"
                                                "seed_proportion,10,95,0.9,0.01,34,,,,,,,\n");
  const std::string text = planCsv(planOf(densityRequest()));
  EXPECT_THAT(text, ::testing::HasSubstr("\ndensity,0.1,95,1,0.5,60,5,22.119921692859"));
  EXPECT_THAT(text, ::testing::EndsWith(",0.5,0.1,567,1\n"));
}

}  // namespace
}  // namespace kvalo
