#pragma once
// Likelihood-ratio confidence limits for lambda, and the one-sided limits of
// the data sets without a finite estimate.

#include "estimation/estimate.h"

namespace kvalo {

/// Two confidence limits for lambda.
struct TwoSidedLimits {
  double lower = 0;
  double upper = 0;
};

/// The classic LRLIM for a data set of the Normal case: the two lambdas at
/// which ln L has fallen from its maximum by z^2 / 2, z the normal deviate of
/// 0 < confidenceFraction < 1, searched from what the estimate's last step
/// left. A step out of range, no convergence or a level without a deviate
/// raises its fault.
TwoSidedLimits likelihoodRatioLimits(const MaximumLikelihood& estimate, int K, const int r[],
                                     const int n[], const double x[], double confidenceFraction);

/// The upper limit of a data set without positives, exact: e^(-lambda sum n x),
/// the chance that every sample is negative, falls to 1 - CL there (a part of
/// the classic POSNEG). A limit beyond the doubles raises its fault.
double upperLimitWithoutPositives(int K, const int n[], const double x[],
                                  double confidenceFraction);

/// The lower limit of a data set without negatives (the rest of the classic
/// POSNEG): the lambda at which the chance that every sample is positive
/// falls to 1 - CL, by Newton steps.
double lowerLimitWithoutNegatives(int K, const int r[], const int n[], const double x[],
                                  double confidenceFraction);

}  // namespace kvalo
