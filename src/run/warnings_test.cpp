/*
 * Pins the exact wording of the level and sizes warnings and how often a run gives them. Two tests
 * feed tables of cases to the free functions; the last drives RunWarnings in the order of a run,
 * with a recorder as its sink.
 */
#include "run/warnings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "io/channel_testing.h"

namespace kvalo {
namespace {

// The label overwrites the start of the default one in place. The copy checks no bounds, so sizes
// must not outnumber the room in sampleSize and tested.
DataSet dataSetOf(const std::string& label, const std::vector<double>& sizes) {
  DataSet dataSet;
  dataSet.label.replace(0, label.size(), label);
  dataSet.sizeCount = static_cast<int>(sizes.size());
  std::copy(sizes.begin(), sizes.end(), dataSet.sampleSize);
  for (int i = 0; i < dataSet.sizeCount; ++i) dataSet.tested[i] = 5;
  return dataSet;
}

// The first ten characters are "Well 1" and four blanks, so the warning names "Well 1" and drops
// the rest.
const char* const DILUTION_LABEL = "Well 1    spring sampling, 10, 1 and 0.1 ml";

TEST(Warnings, SizesThatAreNoWholeNumberOfSeeds) {
  // A size passes if adding 0.1 and truncating does not lower it: 4.9999 gives 5, but 4.85 becomes
  // 4.95 and gives 4.
  const struct {
    EstimationMode mode;
    std::vector<double> sizes;
    const char* label;
    std::optional<std::string> expected;
    const char* catches;
  } cases[] = {
      {EstimationMode::SeedProportion,
       {10, 1, 0.1},
       DILUTION_LABEL,
       "sizes are not whole numbers of seeds (0.1 in data set Well 1): did you mean --density?",
       "a dilution series in seed mode, named as the summary names it"},
      {EstimationMode::Density,
       {10, 1, 0.1},
       DILUTION_LABEL,
       std::nullopt,
       "the density mode takes any size"},
      {EstimationMode::SeedProportion,
       {100, 4.9999, 5, 1e15},
       "Lot",
       std::nullopt,
       "the seed column's rounding takes 4.9999 as 5 seeds"},
      {EstimationMode::SeedProportion,
       {100, 4.85, 2.5},
       "Lot 4",
       "sizes are not whole numbers of seeds (4.85 in data set Lot 4): did you mean --density?",
       "a size the seed column truncates, the first of two named"},
      {EstimationMode::SeedProportion,
       {1e-05},
       "          label after ten blanks",
       "sizes are not whole numbers of seeds (1e-05 in data set 3): did you mean --density?",
       "a data set without a name goes by its number"},
  };
  // The number 3 goes to each case but shows only where the label's first ten characters are
  // blank.
  for (const auto& c : cases)
    EXPECT_EQ(sizesWarning(dataSetOf(c.label, c.sizes), 3, c.mode), c.expected) << c.catches;
}

TEST(Warnings, LevelsThatLookLikeFractions) {
  // The suggestion is the level times 100 if that is in range, else 95: 0.95 gives 95, while 1
  // gives 100 and falls back.
  const struct {
    double level;
    std::optional<std::string> expected;
  } cases[] = {
      {0.95, "the level is a percentage (0.95 means 0.95 %): did you mean 95?"},
      {0.999, "the level is a percentage (0.999 means 0.999 %): did you mean 99.9?"},
      {1, "the level is a percentage (1 means 1 %): did you mean 95?"},  // 100 is no level
      {1.5, std::nullopt},
      {95, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(levelWarning(c.level), c.expected) << c.level;
}

TEST(Warnings, EachOnceARun) {
  LineRecorder sink;
  RunWarnings warnings(sink, EstimationMode::SeedProportion);
  warnings.checkLevel(0.95);
  warnings.checkDataSet(dataSetOf("Lot 1", {100, 200}));
  // Lot 1 passed, so Well 2 is the first to warn; Well 3 has the same fault but stays silent.
  for (const char* label : {"Well 2", "Well 3"}) warnings.checkDataSet(dataSetOf(label, {0.1}));
  warnings.checkEnd();
  EXPECT_EQ(sink.lines, (std::vector<std::string>{
                            "the level is a percentage (0.95 means 0.95 %): did you mean 95?",
                            "sizes are not whole numbers of seeds (0.1 in data set Well 2): did "
                            "you mean --density?"}));

  LineRecorder empty;
  // With no data set checked the count stays 0, so checkEnd gives the one warning.
  RunWarnings none(empty, EstimationMode::Density);
  none.checkLevel(95);
  none.checkEnd();
  EXPECT_EQ(empty.lines, std::vector<std::string>{NO_DATA_SET_WARNING});
}

}  // namespace
}  // namespace kvalo
