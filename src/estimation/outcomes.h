#pragma once
// The outcomes of a design: every set of counts of positive samples that a
// design (its sizes and the samples tested at each) can give, in the order of
// the published most-probable-number tables, the positives of the first size
// changing slowest and those of the last fastest. Each outcome is the data set
// of its counts, labelled as the tables name it ("3-3-2"), so that it is
// analysed as a data file's data set of the same counts would be.

#include <cstdint>
#include <string>

#include "data_set.h"
#include "estimation/analysis.h"

namespace kvalo {

/// The most outcomes a table lists.
constexpr std::uint64_t MAX_TABLE_OUTCOMES = 1000000;

/// The number of outcomes of a design, the product of tested + 1 over its
/// sizes, saturating at the largest 64-bit value.
std::uint64_t outcomeCount(const DataSet& design);

/// The same number exactly, in decimal digits, however large.
std::string outcomeCountText(const DataSet& design);

/// The design's first outcome: its sizes and tested, no sample positive.
DataSet firstOutcome(const DataSet& design);

/// Steps to the next outcome in the tables' order; false, and the outcome
/// unchanged, after the last one (every sample positive).
bool nextOutcome(DataSet& outcome);

/// Hands take(outcome, analysis) every outcome of the design in the tables'
/// order, analysed for its accurate figures alone, which are all a table
/// shows; with probableOnly the improbable ones are left out. Returns how
/// many of all the outcomes were improbable.
template <class Take>
std::uint64_t forEachOutcome(const DataSet& design, const Level& level, bool probableOnly,
                             Take&& take) {
  std::uint64_t improbable = 0;
  DataSet outcome = firstOutcome(design);
  do {
    const Analysis analysis = analyse(outcome, level, Figures::AccurateOnly);
    const bool rare = isImprobable(*analysis.accurate);
    if (rare) ++improbable;
    if (!(rare && probableOnly)) take(outcome, analysis);
  } while (nextOutcome(outcome));
  return improbable;
}

}  // namespace kvalo
