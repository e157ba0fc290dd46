// Many random data sets of realistic sizes and counts, each run whole in both
// modes: every run that completes reports finite values with the estimate
// between its limits and a P value within [0, 1], and the two modes, which
// share one estimation, agree on the goodness of fit. The estimate and the
// limits are also checked against the equations they solve.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "data_set.h"
#include "estimation/analysis.h"
#include "estimation/estimate.h"
#include "estimation/likelihood.h"
#include "fault.h"
#include "harness/harness.h"
#include "io/channel.h"
#include "io/keyboard.h"
#include "reliability/report_checks.h"
#include "report/run_output.h"
#include "run/run.h"

namespace kvalo::reliability {
namespace {

using harness::Sandbox;

constexpr int DATA_SETS = 2000;
constexpr unsigned SEED = 20261222;

// A data set as a dilution series or a seed test would give it: sizes spread
// over a few decades, positives drawn from the model at a density that leaves
// some samples negative and some positive.
DataSet randomDataSet(std::mt19937& random, bool wholeSeeds) {
  DataSet d;
  d.sizeCount = std::uniform_int_distribution(1, 8)(random);
  const double logDensity = std::uniform_real_distribution(-3.0, 1.0)(random);
  double size = std::pow(10.0, std::uniform_real_distribution(-3.0, 0.5)(random));
  for (int i = 0; i < d.sizeCount; ++i) {
    d.sampleSize[i] = wholeSeeds ? std::floor(size * 10 + 1) : size;
    size *= std::uniform_real_distribution(1.5, 3.0)(random);
    d.tested[i] = std::uniform_int_distribution(1, 100)(random);
    const double p = -std::expm1(-std::pow(10.0, logDensity) * d.sampleSize[i]);
    d.positive[i] = std::binomial_distribution(d.tested[i], p)(random);
  }
  return d;
}

std::string dataFileOf(const DataSet& d) {
  std::ostringstream text;
  text.precision(17);
  text << "Random\n" << d.sizeCount << "\n";
  for (int i = 0; i < d.sizeCount; ++i) text << d.sampleSize[i] << " ";
  text << "\n";
  for (int i = 0; i < d.sizeCount; ++i) text << d.positive[i] << " ";
  text << "\n";
  for (int i = 0; i < d.sizeCount; ++i) text << d.tested[i] << " ";
  text << "\n:\n";
  return text.str();
}

// The standard normal deviate with lower-tail probability P, by bisection
// on the complementary error function (to double precision).
double normalDeviate(double P) {
  double low = -40;
  double high = 40;
  for (int step = 0; step < 200; ++step) {
    const double middle = (low + high) / 2;
    (std::erfc(-middle / std::sqrt(2.0)) / 2 < P ? low : high) = middle;
  }
  return (low + high) / 2;
}

struct ScreenRun {
  bool completed = false;
  std::string screen;
};

ScreenRun runInProcess(const std::string& dataPath, const char* level) {
  std::istringstream replies(dataPath + "\n*\n" + level + "\n");
  std::ostringstream screen;
  std::ostringstream errors;
  Console console(screen, errors);
  Keyboard keyboard(replies);
  ScreenRun run;
  try {
    RunOutputs outputs;
    runWithDialogue(console, keyboard, {}, outputs);
    run.completed = true;
  } catch (const Fault&) {
  }
  run.screen = screen.str();
  return run;
}

// The rest of the line after `prefix`; nothing when the report has no such line.
std::optional<std::string> after(const std::string& report, const std::string& prefix) {
  const std::size_t at = report.find(prefix);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t start = at + prefix.size();
  return report.substr(start, report.find('\n', start) - start);
}

// A printed number: fixed, or in either exponent form of a G field
// ("0.53E+03", "0.20-298"); nothing when it is no number.
std::optional<double> numberIn(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  std::string number = text.substr(first, text.find_last_not_of(' ') - first + 1);
  const std::size_t sign = number.find_first_of("+-", 1);
  if (sign != std::string::npos && number[sign - 1] != 'E') number.insert(sign, "E");
  char* end = nullptr;
  const double value = std::strtod(number.c_str(), &end);
  if (end != number.c_str() + number.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

struct Printed {
  double estimate = 0;
  double lower = 0;
  double upper = 0;
  // cppcheck-suppress unusedStructMember ; read through the std::optional that holds it
  std::string fit;  // the goodness-of-fit line
};

// The estimate and limits of a two-sided report, as printed.
std::optional<Printed> printedValues(const std::string& report, const std::string& estimateLine) {
  const auto estimate = after(report, estimateLine);
  const auto limits = after(report, " % confidence limits ");
  const auto fit = after(report, "\nGoodness-of-fit chi-squared statistic =");
  const auto noFit = after(report, "\nNo goodness-of-fit test available");
  if (!estimate || !limits || !(fit || noFit)) return std::nullopt;
  const std::size_t to = limits->find(" to ");
  if (to == std::string::npos) return std::nullopt;
  const auto e = numberIn(*estimate);
  const auto l = numberIn(limits->substr(0, to));
  const auto u = numberIn(limits->substr(to + 4));
  if (!e || !l || !u) return std::nullopt;
  return Printed{*e, *l, *u, fit.value_or("none")};
}

// The P value of a goodness-of-fit line: "...; P = 0.327)" or "...; P < 0.001)".
void expectPWithinZeroAndOne(const std::string& fit) {
  if (fit == "none") return;
  const std::size_t at = fit.find("; P ");
  ASSERT_NE(at, std::string::npos) << fit;
  if (fit.compare(at, 12, "; P < 0.001)") == 0) return;
  ASSERT_EQ(fit.compare(at, 6, "; P = "), 0) << fit;
  const auto p = numberIn(fit.substr(at + 6, fit.size() - at - 7));
  ASSERT_TRUE(p.has_value()) << fit;
  EXPECT_GE(*p, 0.0) << fit;
  EXPECT_LE(*p, 1.0) << fit;
}

TEST(NumericalRobustness, RandomDataSetsGiveOrderedFiniteResultsInBothModes) {
  std::mt19937 random(SEED);
  Sandbox box;
  const std::string dataPath = box.path("R.DAT").string();
  int twoSided = 0;
  int faults = 0;
  for (int n = 0; n < DATA_SETS; ++n) {
    const DataSet d = randomDataSet(random, n % 2 == 0);
    const std::string data = dataFileOf(d);
    SCOPED_TRACE(data);
    box.write("R.DAT", data);
    const char* level = n % 3 == 0 ? "99" : "95";
    const ScreenRun proportions = runInProcess(dataPath, level);
    const ScreenRun densities = runInProcess(dataPath, (std::string("-") + level).c_str());
    ASSERT_EQ(proportions.completed, densities.completed) << "the modes share one estimation";
    if (!proportions.completed) {
      ++faults;
      continue;
    }
    for (const ScreenRun* run : {&proportions, &densities})
      EXPECT_FALSE(showsNonFiniteNumber(run->screen)) << run->screen;

    // One-sided: no estimate between two limits.
    if (estimateCaseOf(d.sizeCount, d.positive, d.tested) != EstimateCase::Normal) continue;
    ++twoSided;

    // The limits themselves lie strictly on either side of the estimate.
    const Level runLevel = levelOf(std::atof(level));
    const Analysis analysis = analyse(d, runLevel);
    const double lambdaHat = analysis.lambdaHat.value();
    const double lower = analysis.lowerLimit.value();  // both exist in a two-sided data set
    const double upper = analysis.upperLimit.value();
    EXPECT_TRUE(std::isfinite(lower) && std::isfinite(upper) && std::isfinite(lambdaHat));
    EXPECT_LT(lower, lambdaHat);
    EXPECT_LT(lambdaHat, upper);
    // The estimate is where the score vanishes, and ln L falls from it by z^2 / 2
    // at either limit, within the searches' tolerances and a float32 target.
    const auto at = [&d](double lambda) {
      return logLikelihoodAndScore(lambda, d.sizeCount, d.positive, d.tested, d.sampleSize);
    };
    EXPECT_LT(std::fabs(at(lambdaHat).U), 5e-5);
    const double z = normalDeviate((1 + runLevel.fraction) / 2);
    const double top = at(lambdaHat).L;
    const double tolerance = 6e-4 + 1e-7 * std::fabs(top);
    for (const double limit : {lower, upper}) {
      const double fall = top - at(limit).L;
      EXPECT_NEAR(fall, z * z / 2, tolerance) << "at the limit " << limit;
    }

    // Printed at two significant digits, they keep their order.
    const auto p = printedValues(proportions.screen, "Estimated proportion of infected seeds = ");
    const auto q = printedValues(densities.screen, "Estimated density = ");
    ASSERT_TRUE(p.has_value()) << proportions.screen;
    ASSERT_TRUE(q.has_value()) << densities.screen;
    EXPECT_LE(0.0, p->lower);
    EXPECT_LE(p->lower, p->estimate);
    EXPECT_LE(p->estimate, p->upper);
    EXPECT_LE(p->upper, 1.0);
    EXPECT_LT(0.0, q->lower);
    EXPECT_LE(q->lower, q->estimate);
    EXPECT_LE(q->estimate, q->upper);
    EXPECT_EQ(p->fit, q->fit) << "both modes test the same fit";
    expectPWithinZeroAndOne(p->fit);
  }
  // Realistic data rarely defeat the iterations; most data sets are two-sided.
  EXPECT_LE(faults, DATA_SETS / 100) << faults << " of " << DATA_SETS << " runs ended in a fault";
  EXPECT_GE(twoSided, DATA_SETS / 2);
}

}  // namespace
}  // namespace kvalo::reliability
