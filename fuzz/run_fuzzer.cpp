// Runs the whole program on arbitrary data-file bytes with fixed replies: in
// both estimation modes, with the reports in a file and on the screen. Every
// run must either complete or end in a Fault carrying a fault report; any
// other exception escapes and libFuzzer records the input as a crash. After a
// completed run, the values it reported are computed again: finite, the
// estimate between its limits, P within [0, 1]. The run to a file is an
// extended one in the lab's units that gives every interval method's limits,
// under a test the input chooses (imperfect ones among them, which take the
// Wald limits alone); and every data set the reader accepts, also in a run a
// fault ends, has accurate figures, under the perfect test and that one, and
// methods' limits that are finite or absent, and so has the bound of a
// censored result.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "data_set.h"
#include "estimation/accurate_figures.h"
#include "estimation/analysis.h"
#include "estimation/censoring.h"
#include "estimation/estimate.h"
#include "fault.h"
#include "float32.h"
#include "fuzz/checks.h"
#include "io/channel.h"
#include "io/keyboard.h"
#include "reader/reader.h"
#include "report/run_output.h"
#include "run/run.h"

namespace {

using kvalo::fuzz::require;

// The run reads its data file and writes its report under these names.
std::filesystem::path directory;
std::string dataName;
std::string reportName;

void removeDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
}

std::string contentsOf(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The run must close every file it opened, also when a fault ends it.
int openDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// The results a completed run reported for each data set, computed again.
void checkResults(const std::string& data, double percent) {
  const kvalo::Level level = kvalo::levelOf(percent);
  std::istringstream file(data);
  kvalo::Reader reader(file);
  kvalo::DataSet d;
  while (reader.read(d)) {
    const int K = d.sizeCount;
    const kvalo::Analysis a = kvalo::analyse(d, level);
    const auto finitePositive = [](const std::optional<double>& value) {
      return value && std::isfinite(*value) && *value > 0;
    };
    int positives = 0;
    int negatives = 0;
    for (int i = 0; i < K; ++i) {
      positives += d.positive[i] > 0;
      negatives += d.positive[i] < d.tested[i];
    }
    if (positives == 0) {
      require(a.estimateCase == kvalo::EstimateCase::ZeroEstimate && !a.lambdaHat &&
                  !a.lowerLimit && finitePositive(a.upperLimit),
              "without positives, no estimate and a finite positive upper limit alone");
    } else if (negatives == 0) {
      require(a.estimateCase == kvalo::EstimateCase::InfiniteEstimate && !a.lambdaHat &&
                  !a.upperLimit && finitePositive(a.lowerLimit),
              "without negatives, no estimate and a finite positive lower limit alone");
    } else {
      require(a.estimateCase == kvalo::EstimateCase::Normal && finitePositive(a.lambdaHat) &&
                  finitePositive(a.lowerLimit) && finitePositive(a.upperLimit) &&
                  *a.lowerLimit < *a.lambdaHat && *a.lambdaHat < *a.upperLimit,
              "a finite positive estimate, finite limits on either side of it");
    }
    require(a.chiSquared.has_value() == (K > 1) && a.P.has_value() == (K > 1),
            "a test exactly for more than one size");
    if (!a.P) continue;
    require(std::isfinite(*a.chiSquared) && *a.P >= 0 && *a.P <= 1,
            "a finite statistic, P in [0, 1]");
  }
}

// The accurate figures of every data set the reader accepts, under the
// perfect test and the input's own, with every interval method's limits
// (the Wald limits alone under an imperfect test): finite or absent, the
// estimate there exactly when the case has one, an end of an interval only
// where it is marked, a method's limits in order or none with its reason;
// no fault.
void checkAccurateFigures(const std::string& data, double percent, const kvalo::Assay& assay) {
  std::istringstream file(data);
  kvalo::Reader reader(file);
  kvalo::DataSet d;
  for (;;) {
    try {
      if (!reader.read(d)) return;
    } catch (const kvalo::Fault&) {
      return;  // the data sets before the faulty one are checked
    }
    for (const kvalo::Assay& test : {kvalo::Assay{}, assay}) {
      const kvalo::IntervalRequest methods = {
          kvalo::isPerfect(test)
              ? std::vector<kvalo::IntervalMethod>(kvalo::INTERVAL_METHODS.begin(),
                                                   kvalo::INTERVAL_METHODS.end())
              : std::vector<kvalo::IntervalMethod>{kvalo::IntervalMethod::Wald},
          kvalo::methodLevelOf(percent)};
      double fitted[kvalo::MAX_SIZES] = {};
      const kvalo::AccurateFigures f =
          kvalo::accurateFigures(d, kvalo::levelOf(percent), test, &methods, fitted);
      if (kvalo::isPerfect(test))
        require(f.estimateCase == kvalo::estimateCaseOf(d.sizeCount, d.positive, d.tested),
                "the perfect test's case from the counts");
      require(f.lambdaHat.has_value() == (f.estimateCase == kvalo::EstimateCase::Normal),
              "an estimate exactly where the case has one");
      for (const std::optional<double>& figure :
           {f.lambdaHat, f.proportion, f.lowerLimit, f.upperLimit, f.proportionLower,
            f.proportionUpper, f.chiSquared, f.P, f.lambdaAdjusted, f.proportionFirth, f.waldLower,
            f.waldUpper, std::optional<double>(f.rarityIndex)})
        require(!figure || std::isfinite(*figure), "every accurate figure finite or absent");
      require(!f.lowerAtZero || (f.lowerLimit == 0.0 && f.proportionLower == 0.0),
              "an interval from 0 has the lower limit 0");
      require(!f.upperAtInfinity || (!f.upperLimit && f.proportionUpper == 1.0),
              "an interval to infinity has no upper limit and a proportion of 1");
      require(!(f.lowerLimit && f.upperLimit) || *f.lowerLimit <= *f.upperLimit,
              "the lower limit at most the upper");
      for (int i = 0; i < d.sizeCount; ++i)
        require(std::isfinite(fitted[i]) && fitted[i] >= 0 && fitted[i] <= d.tested[i],
                "every fitted value within 0 and n");
      for (const kvalo::IntervalMethod method : methods.methods) {
        const std::optional<kvalo::MethodLimits>& limits = f.intervals[kvalo::methodIndex(method)];
        require(limits.has_value(), "every method asked has its limits or their absence");
        require(limits->none.has_value() == (!limits->lower && !limits->upper),
                "a method without limits says why");
        for (const std::optional<double>& limit : {limits->lower, limits->upper})
          require(!limit || (std::isfinite(*limit) && *limit >= 0), "a method's limits finite");
        require(!limits->lower || !limits->upper || *limits->lower <= *limits->upper,
                "a method's lower limit below its upper");
      }
      const std::optional<double> bound = kvalo::censoringBound(d, f.estimateCase, test);
      require(!bound || (std::isfinite(*bound) && *bound > 0),
              "the bound of a censored result finite and positive, or absent");
    }
  }
}

// Runs the program once, under the test; true when the run completed.
bool runOnce(const std::string& output, const char* level, const kvalo::Assay& assay) {
  std::istringstream replies(dataName + "\n" + output + "\n" + level + "\n");
  std::ostringstream screen;
  std::ostringstream errors;
  kvalo::Console console(screen, errors);
  kvalo::Keyboard keyboard(replies);
  const bool toFile = output != "*";
  try {
    kvalo::RunOptions options;
    options.extended = toFile;
    options.assay = assay;
    if (toFile) {
      kvalo::ReportingUnits units;
      units.perAmount = 100;
      units.unit = "mL";
      units.digits = 3;
      if (level[0] == '-') units.dilution = 10;
      options.reporting = units;
      // The run to a file shows every interval method's line too (an
      // imperfect test has the Wald limits alone).
      if (kvalo::isPerfect(assay)) {
        options.intervals = {kvalo::INTERVAL_METHODS.begin(), kvalo::INTERVAL_METHODS.end()};
      } else {
        options.intervals = {kvalo::IntervalMethod::Wald};
      }
    }
    kvalo::RunOutputs outputs;
    kvalo::runWithDialogue(console, keyboard, options, outputs);
  } catch (const kvalo::Fault& fault) {
    kvalo::fuzz::requireFaultReport(fault);
    console.writeError(fault.lines);
    console.finish(EXIT_FAILURE);
    require(contains(errors.str(), "*** FAULT"), "a fault shows on standard error");
    return false;
  }
  require(console.finish(EXIT_SUCCESS) == EXIT_SUCCESS, "a completed run ends with status 0");
  require(!contains(errors.str(), "*** FAULT"), "a completed run shows no fault");
  if (toFile) {
    require(contains(screen.str(), "Program completed, output has been sent to file"),
            "a completed run to a file says where its output went");
    const std::string report = contentsOf(reportName);
    require(report.size() >= 2 && report.compare(report.size() - 2, 2, "\r\n") == 0,
            "the report file ends with a whole line");
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  char name[] = "/tmp/kvalo-fuzz-XXXXXX";
  require(mkdtemp(name) != nullptr, "a directory for the run's files");
  directory = name;
  dataName = (directory / "D.DAT").string();
  reportName = (directory / "R.OUT").string();
  std::atexit(removeDirectory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream file(dataName, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    require(static_cast<bool>(file.flush()), "the data file is written");
  }
  const int descriptors = openDescriptors();
  // The runs to a file take the input's test; its report is then the accurate figures'.
  const kvalo::Assay assay = kvalo::fuzz::assayOf(data, size);
  for (const auto& [level, percent] : {std::pair{"95", 95.0}, std::pair{"-90", 90.0}}) {
    const bool completed = runOnce(reportName, level, assay);
    const bool perfect = runOnce("*", level, {});
    if (kvalo::isPerfect(assay))
      require(perfect == completed, "a run to the screen ends as one to a file");
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (perfect) checkResults(text, percent);
    checkAccurateFigures(text, percent, assay);
  }
  require(openDescriptors() == descriptors, "every file the run opened is closed");
  return 0;
}
