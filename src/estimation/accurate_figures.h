#pragma once
// The figures of a data set in full double precision, for the outputs that give
// more than the report's two digits: the maximum-likelihood estimate and its
// likelihood-ratio limits solved to the last bits, the goodness of fit at that
// estimate, and the checks peer programs give (rarity index, bias-adjusted
// estimates, log-scale Wald limits). The classic routines keep producing the
// report; nothing here raises a fault, and every figure is finite or absent
// (an estimate that does not exist is absent, the case telling its form).

#include "data_set.h"
#include "estimation/analysis.h"

namespace kvalo {

/// Every accurate figure of the data set, whose case is estimateCase, at the
/// level's percent, with the limits of the interval methods that methods asks for.
AccurateFigures accurateFigures(const DataSet& dataSet, EstimateCase estimateCase,
                                const Level& level, const IntervalRequest* methods = nullptr);

/// The rarity index at lambda of a data set with positives and negatives: the
/// probability of the counts seen over that of the most likely counts, rows
/// independent.
double rarityIndex(const DataSet& dataSet, double lambda);

/// The most likely counts at lambda, against which the rarity index measures
/// the counts seen: m = min(n, floor((n + 1) p)) positive in each row.
void mostLikelyOutcome(const DataSet& dataSet, double lambda, int positive[]);

}  // namespace kvalo
