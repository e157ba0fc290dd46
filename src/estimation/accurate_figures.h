#pragma once
// The figures of a data set in full double precision, for the outputs that give
// more than the report's two digits and for the report under an imperfect
// test: the maximum-likelihood estimate and its likelihood-ratio limits solved
// to the last bits, the goodness of fit at that estimate, and the checks peer
// programs give (rarity index, bias-adjusted estimates, log-scale Wald
// limits). The classic routines keep producing a perfect test's report;
// nothing here raises a fault, and every figure is finite or absent (an
// estimate that does not exist is absent, the case telling its form).

#include <optional>

#include "data_set.h"
#include "estimation/analysis.h"

namespace kvalo {

/// Every accurate figure of the data set under the test, at the level's
/// percent, the case among them, with the limits of the interval methods
/// that methods asks for. The fitted numbers positive n P of the rows at the
/// estimate go to fitted when it is given.
AccurateFigures accurateFigures(const DataSet& dataSet, const Level& level, const Assay& assay = {},
                                const IntervalRequest* methods = nullptr,
                                double fitted[] = nullptr);

/// The accurate maximum-likelihood estimate of the data set under the test
/// alone, as accurateFigures gives it: absent where it lies at 0 or infinity.
std::optional<double> accurateEstimate(const DataSet& dataSet, const Assay& assay = {});

/// The expected (Fisher) information about lambda of the data set's samples
/// under the test, at lambda: the sum of n P'^2 / (P (1 - P)), P' = dP/dlambda.
double expectedInformation(const DataSet& dataSet, const Assay& assay, double lambda);

/// The most likely counts at lambda under a perfect test, against which its
/// rarity index measures the counts seen: m = min(n, floor((n + 1) p))
/// positive in each row.
void mostLikelyOutcome(const DataSet& dataSet, double lambda, int positive[]);

}  // namespace kvalo
