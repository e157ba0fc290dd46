#pragma once
// The pieces of Pearson's goodness-of-fit test that the report computes row by
// row as it prints the table.

#include "float32.h"

namespace kvalo {

/// The degrees of freedom of the test, K - 1; no test is available when not above 0.
int degreesOfFreedom(int K);

/// A row's Pearson term with binomial variance; 0 with no test or a fitted value of 0 or n.
double pearsonTerm(int degreesOfFreedom, int r, int n, double fitted);

/// P of chiSquared on degreesOfFreedom (above 0), via GAMMQ, as the report keeps it.
Float32 goodnessOfFitP(int degreesOfFreedom, double chiSquared);

/// True when P is reported only as "P < 0.001".
bool isBelowReportedP(Float32 P);

}  // namespace kvalo
